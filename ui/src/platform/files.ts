// Opening and saving files. In the native window the host shows the desktop's file dialogs; in
// a browser the browser's own file picker and downloads are used.
import { bridge as defaultBridge, type Bridge } from '@/device/bridge'
import { rememberChosenFile } from '@/device/chosenFiles'

export interface FileType {
  name: string // e.g. "Firmware"
  extensions: string[] // without the dot, e.g. ["bin"]
}

export interface PickedFile {
  name: string
  bytes: Uint8Array
}

export interface OpenOptions {
  title?: string
  types?: FileType[]
}

export interface SaveOptions {
  title?: string
  types?: FileType[]
}

// The browser's picker: resolves with the chosen file, or null when the picker was dismissed.
function pickInBrowser(options: OpenOptions): Promise<PickedFile | null> {
  return new Promise((resolve, reject) => {
    const input = document.createElement('input')
    input.type = 'file'
    const accept = (options.types ?? []).flatMap((t) => t.extensions.map((e) => `.${e}`))
    if (accept.length) input.accept = accept.join(',')
    input.style.display = 'none'
    const done = () => input.remove()
    input.addEventListener('change', () => {
      const file = input.files?.[0]
      done()
      if (!file) return resolve(null)
      file.arrayBuffer().then((buffer) => resolve({ name: file.name, bytes: new Uint8Array(buffer) }), reject)
    })
    input.addEventListener('cancel', () => {
      done()
      resolve(null)
    })
    document.body.appendChild(input)
    input.click()
  })
}

function downloadInBrowser(name: string, bytes: Uint8Array, mime: string): void {
  const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: mime }))
  const a = document.createElement('a')
  a.href = url
  a.download = name
  a.style.display = 'none'
  document.body.appendChild(a)
  a.click()
  a.remove()
  setTimeout(() => URL.revokeObjectURL(url), 0)
}

// Lets the user choose a file and reads it; null when nothing was chosen. In the native window the
// host keeps the file: its bytes come over the window's scheme as they are, and calls that pass
// them name the host's copy instead of sending them back (see chosenFiles).
export async function openFile(
  options: OpenOptions = {},
  link: Bridge = defaultBridge(),
  read: (path: string) => Promise<ArrayBuffer> = readFromWindow,
): Promise<PickedFile | null> {
  if (link.mode !== 'native') return pickInBrowser(options)
  const result = await link.call<{ name: string; size: number; file: string } | null>('file.open', [
    { title: options.title, filters: options.types ?? [], byReference: true },
  ])
  if (!result) return null
  const bytes = new Uint8Array(await read(`${CHOSEN_FILE_PATH}${encodeURIComponent(result.file)}`))
  if (bytes.length !== result.size) throw new Error(`Could not read ${result.name}: ${bytes.length} of ${result.size} bytes came`)
  rememberChosenFile(bytes, result.file)
  return { name: result.name, bytes }
}

// Where the window serves a file its dialog chose.
const CHOSEN_FILE_PATH = '/__file/'

async function readFromWindow(path: string): Promise<ArrayBuffer> {
  const response = await fetch(path, { cache: 'no-store' })
  if (!response.ok) throw new Error(`Could not read the chosen file (${response.status})`)
  return response.arrayBuffer()
}

// Offers `bytes` for saving under `name`: the native window asks where (false when the user
// cancelled); a browser downloads it.
export async function saveFile(
  name: string,
  bytes: Uint8Array,
  options: SaveOptions & { mime?: string } = {},
  link: Bridge = defaultBridge(),
): Promise<boolean> {
  return (await saveFileAs(name, bytes, options, link)) !== null
}

// As saveFile, telling where the file went so that the user can be told: the path chosen in the
// native dialog, or in a browser the name of the download; null when the user cancelled.
export async function saveFileAs(
  name: string,
  bytes: Uint8Array,
  options: SaveOptions & { mime?: string } = {},
  link: Bridge = defaultBridge(),
): Promise<string | null> {
  if (link.mode !== 'native') {
    downloadInBrowser(name, bytes, options.mime ?? 'application/octet-stream')
    return name
  }
  const result = await link.call<{ path?: string; name?: string } | null>('file.save', [
    { title: options.title, suggestedName: name, filters: options.types ?? [] },
    bytes,
  ])
  if (result === null) return null
  return result.path || result.name || name
}
