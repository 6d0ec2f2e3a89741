import { toast } from "sonner";
import { callCommand, type LoginRequest } from "@/page-api/commands";
import { setExpiredTime, setIsAdmin, setIsAuthenticated, setRefreshToken, setToken, setUser } from "@/stores/session";

export const signInSuccessText = "Success Login, Redirect to Dashboard";
export const signInFailureText = "Failed to Login, please check your email and password, or please check your Connection";
export const redirectDelayMs = 500;

/** Signs in; resolves true on success (the flag follows 500 ms later), false on failure. */
export async function signIn(credentials: LoginRequest): Promise<boolean> {
  try {
    const reply = await callCommand("login_process", { data: credentials });
    if (reply?.state !== true) throw new Error(`sign-in refused: ${String(reply?.message)}`);
    setUser(reply.user_data);
    setToken(reply.token);
    setRefreshToken(reply.refresh_token);
    setExpiredTime(reply.expired);
    setIsAdmin(reply.user_data?.administrator);
    toast.success(signInSuccessText);
    setTimeout(() => setIsAuthenticated(true), redirectDelayMs);
    return true;
  } catch (error) {
    console.error("sign-in failed:", error);
    toast.error(signInFailureText, { duration: 5000 });
    return false;
  }
}
