// The four keys the page keeps in local storage. Storage can be unavailable (a
// locked profile); the page then behaves as on a first start and keeps working.

export const Keys = Object.freeze({
  wowPath: 'wowPath',
  dlVariant: 'dlVariant',
  rememberMe: 'rememberMe',
  savedSession: 'savedSession',
});

export function readKey(key) {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeKey(key, value) {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // Nothing to do: the value lives on in the page state for this run.
  }
}

export function removeKey(key) {
  try {
    window.localStorage.removeItem(key);
  } catch {
    // Same as writeKey.
  }
}

// Only the protected token is ever written; the clear token stays in memory.
export function rememberSession(username, accountId, savedToken) {
  writeKey(Keys.rememberMe, '1');
  writeKey(Keys.savedSession, JSON.stringify({ username, accountId, savedToken }));
}

export function forgetSession() {
  removeKey(Keys.rememberMe);
  removeKey(Keys.savedSession);
}
