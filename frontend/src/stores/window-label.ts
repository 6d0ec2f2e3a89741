export const WindowLabel = {
  SPLASHSCREEN: "main-splash",
  MAIN: "main",
} as const;
