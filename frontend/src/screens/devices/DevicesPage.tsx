// Drawn in full by its own screen module; for now a titled card holds its place.
export function DevicesPage() {
  return (
    <section className="m-4 rounded-lg bg-white p-6 shadow">
      <h1 className="text-2xl font-semibold text-black">Devices</h1>
    </section>
  );
}
