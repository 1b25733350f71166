// Text made safe for markup, in element content and attribute values alike.
export function escapeHtml(value) {
  if (value === null || value === undefined || value === false || value === 0 || value === '') {
    return '';
  }
  return String(value)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&#34;')
    .replace(/'/g, '&#39;');
}

// A value the records type as a number, made a number before it reaches markup.
export function asNumber(value) {
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}

export function asInteger(value) {
  return Math.trunc(asNumber(value));
}
