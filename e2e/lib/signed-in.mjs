// A journey's start: a backend with a fresh demo database, the host on a fresh home, and
// the given account signed in through the form.
import { backendApi, startBackend } from "./backend.mjs";
import { startHost, stopHost } from "./host.mjs";
import { shownMainWindow, signInAs } from "./page.mjs";
import { waitFor } from "./webdriver.mjs";

export async function startSignedIn(env, account, backendOptions) {
  const app = { backend: await startBackend(backendOptions) };
  try {
    app.api = await backendApi();
    app.host = await startHost(env);
    app.session = app.host.session;
    await shownMainWindow(app.session);
    await waitFor("the sign-in form", () => app.session.find("#email"));
    await signInAs(app.session, account.email, account.password);
    return app;
  } catch (error) {
    await stopSignedIn(app);
    throw error;
  }
}

export async function stopSignedIn({ host, backend }) {
  if (host) await stopHost(host);
  if (backend) await backend.stop();
}
