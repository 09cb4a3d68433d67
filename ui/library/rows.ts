// Geometry of the prompt list. Rows have one of two fixed heights (with or
// without the collection line), so the list can draw only the rows in sight
// and still give every prompt of the view its place in the scroll range.
export const ROW_HEIGHT = 38;
export const ROW_WITH_SUBLABEL_HEIGHT = 54;

/** Offsets[i] is the top of row i; the last entry is the total height. */
export function rowOffsets(hasSublabel: readonly boolean[]): Float64Array {
  const offsets = new Float64Array(hasSublabel.length + 1);
  for (let i = 0; i < hasSublabel.length; i++) {
    offsets[i + 1] = offsets[i]! + (hasSublabel[i] ? ROW_WITH_SUBLABEL_HEIGHT : ROW_HEIGHT);
  }
  return offsets;
}

/** Index of the row that contains y (the first row when y is above the list). */
function rowAt(offsets: Float64Array, y: number): number {
  let low = 0;
  let high = offsets.length - 2;
  while (low < high) {
    const mid = (low + high + 1) >> 1;
    if (offsets[mid]! <= y) low = mid;
    else high = mid - 1;
  }
  return Math.max(0, low);
}

/** Rows [start, end) that cover the viewport plus `overscan` rows either side. */
export function visibleRange(offsets: Float64Array, top: number, height: number, overscan: number): [number, number] {
  const count = offsets.length - 1;
  if (count <= 0) return [0, 0];
  const start = Math.max(0, rowAt(offsets, top) - overscan);
  const end = Math.min(count, rowAt(offsets, top + height) + 1 + overscan);
  return [start, end];
}
