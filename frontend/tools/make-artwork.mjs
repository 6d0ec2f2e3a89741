// Draws the front end's bitmap artwork (the logo and the vehicle icons) and writes
// the small static files next to them. Run with `npm run artwork`; the output is
// committed, so a build never depends on this script.
import { mkdirSync, writeFileSync, copyFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { deflateSync } from "node:zlib";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");

// ---- PNG encoding (RGBA, 8 bits per channel, no filtering) ----
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, "ascii");
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}
function encodePng(width, height, rgba) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) {
    raw[y * (width * 4 + 1)] = 0;
    rgba.copy(raw, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

// ---- A tiny vector painter: shapes are signed-distance tests, 4x4 supersampled ----
const roundRect = (x, y, w, h, r) => (px, py) => {
  const qx = Math.abs(px - (x + w / 2)) - (w / 2 - r);
  const qy = Math.abs(py - (y + h / 2)) - (h / 2 - r);
  return Math.hypot(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) - r <= 0;
};
const circle = (cx, cy, r) => (px, py) => (px - cx) ** 2 + (py - cy) ** 2 <= r * r;
const ring = (cx, cy, r, width) => (px, py) => Math.abs(Math.hypot(px - cx, py - cy) - r) <= width / 2;
const polygon = (points) => (px, py) => {
  let inside = false;
  for (let i = 0, j = points.length - 1; i < points.length; j = i++) {
    const [xi, yi] = points[i];
    const [xj, yj] = points[j];
    if (yi > py !== yj > py && px < ((xj - xi) * (py - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
};
const segment = (x1, y1, x2, y2, width) => (px, py) => {
  const dx = x2 - x1, dy = y2 - y1;
  const t = Math.max(0, Math.min(1, ((px - x1) * dx + (py - y1) * dy) / (dx * dx + dy * dy)));
  return Math.hypot(px - (x1 + t * dx), py - (y1 + t * dy)) <= width / 2;
};

function hex(color) {
  const v = parseInt(color.slice(1), 16);
  return [(v >> 16) & 255, (v >> 8) & 255, v & 255];
}

function paint(width, height, layers) {
  const out = Buffer.alloc(width * height * 4);
  const samples = 4;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      let r = 0, g = 0, b = 0, a = 0;
      for (let sy = 0; sy < samples; sy++) {
        for (let sx = 0; sx < samples; sx++) {
          const px = x + (sx + 0.5) / samples, py = y + (sy + 0.5) / samples;
          let cr = 0, cg = 0, cb = 0, ca = 0;
          for (const [shape, color, alpha = 1] of layers) {
            if (!shape(px, py)) continue;
            const [lr, lg, lb] = hex(color);
            cr = lr * alpha + cr * (1 - alpha);
            cg = lg * alpha + cg * (1 - alpha);
            cb = lb * alpha + cb * (1 - alpha);
            ca = alpha + ca * (1 - alpha);
          }
          r += cr; g += cg; b += cb; a += ca;
        }
      }
      const n = samples * samples, i = (y * width + x) * 4;
      // Colours were blended premultiplied by coverage; undo that for straight alpha.
      out[i] = a ? Math.round(r / a) : 0;
      out[i + 1] = a ? Math.round(g / a) : 0;
      out[i + 2] = a ? Math.round(b / a) : 0;
      out[i + 3] = Math.round((a / n) * 255);
    }
  }
  return encodePng(width, height, out);
}

// ---- The artwork ----
function logo() {
  const s = 300;
  const layers = [
    [roundRect(10, 10, 280, 280, 64), "#1e3a8a"],
    [roundRect(10, 10, 280, 140, 64), "#1d4ed8", 0.55],
    [ring(150, 150, 112, 6), "#93c5fd", 0.5],
    // A map pin whose head holds a "V".
    [circle(150, 118, 70), "#f8fafc"],
    [polygon([[92, 150], [208, 150], [150, 250]]), "#f8fafc"],
    [circle(150, 118, 50), "#2563eb"],
    [segment(124, 94, 150, 146, 16), "#f8fafc"],
    [segment(176, 94, 150, 146, 16), "#f8fafc"],
    [circle(150, 258, 8), "#f59e0b"],
  ];
  // Faint grid lines suggest a map behind the pin.
  for (let i = 60; i <= 240; i += 45) {
    layers.splice(2, 0, [segment(20, i, 280, i, 2), "#bfdbfe", 0.25], [segment(i, 20, i, 280, 2), "#bfdbfe", 0.25]);
  }
  return paint(s, s, layers);
}

// Vehicles are seen from above, nose up, so the map can show them as they drive.
function car() {
  return paint(26, 52, [
    [roundRect(1, 1, 24, 50, 8), "#1f2937"],
    [roundRect(2, 2, 22, 48, 7), "#dc2626"],
    [roundRect(5, 12, 16, 9, 3), "#bfdbfe"],
    [roundRect(5, 35, 16, 7, 3), "#bfdbfe"],
    [roundRect(6, 22, 14, 12, 2), "#b91c1c"],
    [circle(6, 4, 2), "#fde68a"],
    [circle(20, 4, 2), "#fde68a"],
  ]);
}
function bike() {
  return paint(38, 60, [
    [roundRect(15, 2, 8, 16, 4), "#111827"],
    [roundRect(15, 42, 8, 16, 4), "#111827"],
    [roundRect(16, 14, 6, 32, 3), "#374151"],
    [segment(5, 18, 33, 18, 3), "#6b7280"],
    [roundRect(13, 22, 12, 18, 5), "#2563eb"],
    [circle(19, 33, 6), "#f59e0b"],
  ]);
}
function boat() {
  return paint(40, 89, [
    [polygon([[20, 1], [38, 30], [38, 86], [2, 86], [2, 30]]), "#1f2937"],
    [polygon([[20, 4], [36, 31], [36, 84], [4, 84], [4, 31]]), "#f8fafc"],
    [roundRect(9, 38, 22, 26, 4), "#0ea5e9"],
    [roundRect(12, 42, 16, 8, 2), "#e0f2fe"],
    [roundRect(6, 70, 28, 12, 3), "#ea580c"],
  ]);
}
function cargo() {
  return paint(48, 48, [
    [roundRect(1, 1, 46, 46, 5), "#78350f"],
    [roundRect(3, 3, 42, 42, 4), "#d97706"],
    [segment(3, 3, 45, 45, 3), "#92400e"],
    [segment(45, 3, 3, 45, 3), "#92400e"],
    [roundRect(18, 18, 12, 12, 2), "#fde68a"],
  ]);
}
function truck() {
  return paint(38, 74, [
    [roundRect(3, 1, 32, 18, 6), "#1f2937"],
    [roundRect(4, 2, 30, 16, 5), "#16a34a"],
    [roundRect(7, 6, 24, 6, 2), "#bbf7d0"],
    [roundRect(1, 21, 36, 52, 3), "#1f2937"],
    [roundRect(2, 22, 34, 50, 2), "#e5e7eb"],
    [segment(2, 39, 36, 39, 2), "#9ca3af"],
    [segment(2, 56, 36, 56, 2), "#9ca3af"],
  ]);
}

const markerSvg = `<svg xmlns="http://www.w3.org/2000/svg" width="40" height="60" viewBox="0 0 40 60">
  <path d="M20 1C9.5 1 1 9.3 1 19.6 1 33.5 20 59 20 59S39 33.5 39 19.6C39 9.3 30.5 1 20 1Z" fill="#2563eb" stroke="#1e3a8a" stroke-width="2"/>
  <circle cx="20" cy="19.5" r="8" fill="#f8fafc"/>
</svg>
`;

const faviconSvg = `<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <rect x="1" y="1" width="30" height="30" rx="7" fill="#1e3a8a"/>
  <path d="M16 5a8 8 0 0 0-8 8c0 5.6 8 14 8 14s8-8.4 8-14a8 8 0 0 0-8-8Z" fill="#f8fafc"/>
  <path d="M13 9.5 16 15l3-5.5" fill="none" stroke="#2563eb" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>
</svg>
`;

const wordmarkSvg = `<svg xmlns="http://www.w3.org/2000/svg" width="240" height="64" viewBox="0 0 240 64">
  <rect x="2" y="2" width="60" height="60" rx="14" fill="#1e3a8a"/>
  <path d="M32 10a15 15 0 0 0-15 15c0 10.5 15 27 15 27s15-16.5 15-27a15 15 0 0 0-15-15Z" fill="#f8fafc"/>
  <path d="M26 19l6 11 6-11" fill="none" stroke="#2563eb" stroke-width="3.5" stroke-linecap="round" stroke-linejoin="round"/>
  <text x="74" y="41" font-family="Poppins, sans-serif" font-size="24" font-weight="600" fill="#1e3a8a">Vrel Korden</text>
</svg>
`;

// The vehicle icons arrived with Windows download-zone markers beside them; they are
// kept as plain text files of 50 bytes that nothing reads.
const zoneMarker = "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=about:internet\r\n";
if (Buffer.byteLength(zoneMarker) !== 50) throw new Error("zone marker must be 50 bytes");

function write(path, data) {
  const full = join(root, path);
  mkdirSync(dirname(full), { recursive: true });
  writeFileSync(full, data);
}

write("public/icon.png", logo());
copyFileSync(join(root, "public/icon.png"), join(root, "src/assets/icon.png"));
const vehicles = { Car: car, Bike: bike, Boat: boat, Cargo: cargo, Truck: truck };
for (const [name, draw] of Object.entries(vehicles)) {
  write(`public/icon/${name}.png`, draw());
  write(`public/icon/${name}.png_Zone.Identifier`, zoneMarker);
}
write("public/icon/marker.svg", markerSvg);
write("public/favicon.svg", faviconSvg);
write("public/logo.svg", wordmarkSvg);
