-- wrk script: sends the bearer token from the environment with every request.
wrk.headers["Authorization"] = "Bearer " .. os.getenv("VK_BENCH_TOKEN")
