import { useEffect, useState } from "react";
import { Alert } from "flowbite-react";

export function OfflineBanner() {
  const [online, setOnline] = useState(() => navigator.onLine);

  useEffect(() => {
    const goOnline = () => setOnline(true);
    const goOffline = () => setOnline(false);
    window.addEventListener("online", goOnline);
    window.addEventListener("offline", goOffline);
    return () => {
      window.removeEventListener("online", goOnline);
      window.removeEventListener("offline", goOffline);
    };
  }, []);

  if (online) return null;
  return (
    <div className="fixed right-4 bottom-4 z-[100]">
      <Alert color="failure">
        <span className="font-bold">Currently Offline!</span> Please check your connection!
      </Alert>
    </div>
  );
}
