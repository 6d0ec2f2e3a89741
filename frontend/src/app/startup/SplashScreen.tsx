import { useEffect, useState } from "react";
import { getAppVersion, versionPlaceholder } from "./app-version";
import { runStartupSequence } from "./run-startup-sequence";

export function SplashScreen() {
  const [version, setVersion] = useState(versionPlaceholder);

  useEffect(() => {
    getAppVersion().then(setVersion, () => {});
    void runStartupSequence();
  }, []);

  return (
    <div className="flex h-[300px] w-[200px] flex-col items-center justify-center gap-5 rounded-lg bg-white">
      <img src="./icon.png" alt="Vrel Korden" width={50} height={50} className="h-[50px] w-[50px]" />
      <p className="font-bold text-neutral-600">Loading</p>
      <p className="text-sm font-light text-neutral-400">{version}</p>
    </div>
  );
}
