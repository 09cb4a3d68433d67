// Every page's icons: line drawings on a 24-unit grid stroked in the current
// text colour, the gradient sparkle and the application's star.
import type { ComponentChildren } from 'preact';

interface IconProps {
  size?: number;
  strokeWidth?: number;
  class?: string;
}

function Line({ size = 16, strokeWidth = 2, class: className, children }: IconProps & { children: ComponentChildren }) {
  return (
    <svg
      class={className}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      stroke-width={strokeWidth}
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
    >
      {children}
    </svg>
  );
}

export const CopyIcon = (p: IconProps) => (
  <Line {...p}>
    <rect x="9" y="9" width="13" height="13" rx="2" />
    <path d="M5 15H4a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2h9a2 2 0 0 1 2 2v1" />
  </Line>
);

export const CheckIcon = (p: IconProps) => (
  <Line {...p}>
    <polyline points="20,6 9,17 4,12" />
  </Line>
);

export const FolderIcon = (p: IconProps) => (
  <Line {...p}>
    <path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z" />
  </Line>
);

export const StarIcon = (p: IconProps) => (
  <Line {...p}>
    <path d="m12 2.5 2.9 6 6.6.9-4.8 4.6 1.2 6.5L12 17.4l-5.9 3.1 1.2-6.5-4.8-4.6 6.6-.9z" />
  </Line>
);

export const TrashIcon = (p: IconProps) => (
  <Line {...p}>
    <path d="M3 6h18M8 6V4a1 1 0 0 1 1-1h6a1 1 0 0 1 1 1v2M19 6l-1 14a2 2 0 0 1-2 2H8a2 2 0 0 1-2-2L5 6M10 11v6M14 11v6" />
  </Line>
);

export const SearchIcon = (p: IconProps) => (
  <Line {...p}>
    <circle cx="11" cy="11" r="8" />
    <path d="M21 21l-4.35-4.35" />
  </Line>
);

export const ChevronRightIcon = (p: IconProps) => (
  <Line {...p}>
    <path d="m9 6 6 6-6 6" />
  </Line>
);

export const ChevronDownIcon = (p: IconProps) => (
  <Line {...p}>
    <path d="m6 9 6 6 6-6" />
  </Line>
);

export const ChevronUpIcon = (p: IconProps) => (
  <Line {...p}>
    <path d="m18 15-6-6-6 6" />
  </Line>
);

export const ArrowRightIcon = (p: IconProps) => (
  <Line {...p}>
    <path d="M5 12h14M12 5l7 7-7 7" />
  </Line>
);

export const SidebarIcon = (p: IconProps) => (
  <Line size={20} strokeWidth={1.8} {...p}>
    <rect x="3" y="4" width="18" height="16" rx="3" />
    <path d="M9 4v16M5.5 8.5h1.5M5.5 11.5h1.5M5.5 14.5h1.5" />
  </Line>
);

export const PlusIcon = (p: IconProps) => (
  <Line {...p}>
    <path d="M12 5v14M5 12h14" />
  </Line>
);

export const FilterIcon = (p: IconProps) => (
  <Line size={18} {...p}>
    <path d="M4 7h16M7 12h10M10 17h4" />
  </Line>
);

export const SunIcon = (p: IconProps) => (
  <Line {...p}>
    <circle cx="12" cy="12" r="4" />
    <path d="M12 2v2M12 20v2M4.9 4.9l1.4 1.4M17.7 17.7l1.4 1.4M2 12h2M20 12h2M4.9 19.1l1.4-1.4M17.7 6.3l1.4-1.4" />
  </Line>
);

export const MoonIcon = (p: IconProps) => (
  <Line {...p}>
    <path d="M21 12.8A9 9 0 1 1 11.2 3a7 7 0 0 0 9.8 9.8z" />
  </Line>
);

export const UndoIcon = (p: IconProps) => (
  <Line {...p}>
    <path d="M3 7v6h6" />
    <path d="M21 17a9 9 0 0 0-15-6.7L3 13" />
  </Line>
);

export const CloseIcon = (p: IconProps) => (
  <Line {...p}>
    <path d="M18 6 6 18M6 6l12 12" />
  </Line>
);

const SPARKLE_PATH = 'M30 0Q33 27 60 30Q33 33 30 60Q27 33 0 30Q27 27 30 0Z';

/** The sparkle's gradient, defined once for the page: rows come and go as a list scrolls. */
export function SparkleDefs({ id }: { id: string }) {
  return (
    <svg width="0" height="0" style={{ position: 'absolute' }} aria-hidden="true">
      <defs>
        <linearGradient id={id} x1="0" y1="0" x2="1" y2="1">
          <stop offset="20.19%" stop-color="#5ACFF9" />
          <stop offset="79.81%" stop-color="#896CFD" />
        </linearGradient>
      </defs>
    </svg>
  );
}

/** Four-pointed star with concave sides on a 60-unit grid, filled with the gradient of `SparkleDefs`. */
export function SparkleIcon({ size = 12, class: className, gradient }: IconProps & { gradient: string }) {
  return (
    <svg class={className} width={size} height={size} viewBox="0 0 60 60" aria-hidden="true">
      <path d={SPARKLE_PATH} fill={`url(#${gradient})`} />
    </svg>
  );
}

/** The application's star: a soft lavender four-pointed star. */
export function StarImage({ size = 48 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 48 48" role="img" aria-label="Corvella">
      <defs>
        <radialGradient id="library-star-gradient" cx="50%" cy="45%" r="60%">
          <stop offset="0%" stop-color="#ece7ff" />
          <stop offset="100%" stop-color="#b7a8f5" />
        </radialGradient>
      </defs>
      <path
        d="M24 2C25.6 15.2 32.8 22.4 46 24 32.8 25.6 25.6 32.8 24 46 22.4 32.8 15.2 25.6 2 24 15.2 22.4 22.4 15.2 24 2Z"
        fill="url(#library-star-gradient)"
      />
    </svg>
  );
}
