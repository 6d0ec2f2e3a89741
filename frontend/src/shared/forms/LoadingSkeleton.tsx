export function LoadingSkeleton() {
  const bar = "h-2 rounded-full bg-gray-200";
  return (
    <div role="status" className="max-w-sm animate-pulse">
      <div className="mb-4 h-2.5 w-48 rounded-full bg-gray-200" />
      <div className={`${bar} mb-2.5 max-w-[360px]`} />
      <div className={`${bar} mb-2.5`} />
      <div className={`${bar} mb-2.5 max-w-[330px]`} />
      <div className={`${bar} mb-2.5 max-w-[300px]`} />
      <div className={`${bar} max-w-[360px]`} />
      <span className="sr-only">Loading...</span>
    </div>
  );
}
