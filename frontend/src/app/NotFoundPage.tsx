export function NotFoundPage() {
  return <div>Not Found</div>;
}
