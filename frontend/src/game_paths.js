// What the game bar derives from the state at each render.
import { state } from './state.js';

export const kVariants = Object.freeze([
  { key: 'standard', name: 'World of Warcraft', sub: 'Version standard · 17 GB' },
  { key: 'hd', name: 'World of Warcraft HD', sub: 'Textures haute résolution · 23 GB' },
]);

export function currentVariant() {
  return kVariants.find((v) => v.key === state.dlVariant) ?? kVariants[0];
}

export function isCompatible(info) {
  if (!info || typeof info !== 'object') return false;
  if ('compatible' in info && info.compatible !== undefined) return Boolean(info.compatible);
  return info.os === 'windows';
}

export function isInstalled(info, variant) {
  if (!info || typeof info !== 'object') return false;
  return Boolean(variant === 'hd' ? info.hdInstalled : info.standardInstalled);
}

function lastSeparator(path) {
  return Math.max(path.lastIndexOf('\\'), path.lastIndexOf('/'));
}

export function fileNameOf(path) {
  return path.slice(lastSeparator(path) + 1);
}

// The path less its last separator and what follows; unchanged when it ends with a
// separator or has none.
export function folderOf(path) {
  const i = lastSeparator(path);
  return i < 0 || i === path.length - 1 ? path : path.slice(0, i);
}

// The folder line: an ellipsis and the last folder name when that name is short,
// else the whole folder (the line's width cuts it).
export function folderLine(folder) {
  const last = fileNameOf(folder);
  return [...last].length <= 28 ? `…${last}` : folder;
}
