// Files the host keeps for the page: those chosen in the native window's dialog. The page reads
// their bytes once over the window's scheme, and a call sends the host's id in their place, so a
// chosen file crosses the message handler neither way as Base64. The bytes must not be changed in
// place (a changed copy is a new array and travels as bytes).
const kept = new WeakMap<Uint8Array, string>()

export function rememberChosenFile(bytes: Uint8Array, id: string): void {
  kept.set(bytes, id)
}

// The host's id for these very bytes, if it keeps them.
export function chosenFileOf(bytes: Uint8Array): string | undefined {
  return kept.get(bytes)
}
