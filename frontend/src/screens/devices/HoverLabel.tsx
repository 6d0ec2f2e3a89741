import type { ReactNode } from "react";

/**
 * A small dark label above its child while the pointer rests on it. Drawn with CSS
 * alone: the table holds two per row, and a positioned pop-over each is far heavier.
 */
export function HoverLabel({ text, children }: { text: string; children: ReactNode }) {
  return (
    <span className="group relative inline-block">
      {children}
      <span
        role="tooltip"
        className="pointer-events-none invisible absolute bottom-full left-1/2 z-10 mb-2 -translate-x-1/2 rounded-lg bg-gray-900 px-2 py-1 text-xs whitespace-nowrap text-white opacity-0 shadow-sm transition-opacity duration-300 group-hover:visible group-hover:opacity-100"
      >
        {text}
      </span>
    </span>
  );
}
