// The online service as the interface uses it: the switch library and the firmware of the open
// keyboard, through the host's online operations (the host holds the address, the key header and
// the timeouts). Two kinds of request: background ones (the switch library when the page is idle,
// the firmware check after a load) never bother the user and only leave the quiet offline state
// below; foreground ones (a button the user pressed) also show the service's error text.
import { reactive, readonly } from 'vue'
import { useSdk } from '@/device/sdk'
import type { FirmwarePack, OnlineAxisGroup, OnlineAxisRecord, OnlineBoard } from '@/device/types'

export interface RequestOptions {
  // A request the user asked for: its failure is shown.
  foreground?: boolean
}

export interface OnlineClient {
  getAxisList(options?: RequestOptions): Promise<OnlineAxisRecord[]>
  getAxisListV3(board?: OnlineBoard, options?: RequestOptions): Promise<OnlineAxisGroup[]>
  getFirmwarePack(board?: OnlineBoard, options?: RequestOptions): Promise<FirmwarePack>
  // The firmware file's bytes.
  downloadFirmware(url: string, options?: RequestOptions): Promise<Uint8Array>
}

// What the pages can show: 'unknown' until the first answer or failure, then 'online' or
// 'offline' with the failure's text (no service configured, unreachable, refused).
export interface OnlineStatus {
  state: 'unknown' | 'online' | 'offline'
  reason: string
}

const status = reactive<OnlineStatus>({ state: 'unknown', reason: '' })

export const onlineStatus: Readonly<OnlineStatus> = readonly(status)

// The text of a failed bridge call: the host's message, or the plain "timeout".
export function failureText(e: unknown): string {
  if (typeof e === 'string') return e
  if (e instanceof Error) return e.message
  if (e && typeof (e as { message?: unknown }).message === 'string') return (e as { message: string }).message
  return String(e)
}

function decodeBase64(text: string): Uint8Array {
  const binary = atob(text)
  const bytes = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i)
  return bytes
}

// `showError` receives the failure text of a foreground request.
export function createOnlineClient(showError: (text: string) => void): OnlineClient {
  async function request<T>(run: () => Promise<T>, options: RequestOptions = {}): Promise<T> {
    try {
      const result = await run()
      status.state = 'online'
      status.reason = ''
      return result
    } catch (e) {
      const text = failureText(e)
      status.state = 'offline'
      status.reason = text
      if (options.foreground) showError(text)
      throw e instanceof Error ? e : new Error(text)
    }
  }
  return {
    getAxisList: (options) => request(async () => (await useSdk().onlineGetAxisList()) ?? [], options),
    getAxisListV3: (board, options) =>
      request(async () => (await (board ? useSdk().onlineGetAxisListV3(board) : useSdk().onlineGetAxisListV3())) ?? [], options),
    getFirmwarePack: (board, options) =>
      request(() => (board ? useSdk().onlineGetFirmwarePack(board) : useSdk().onlineGetFirmwarePack()), options),
    downloadFirmware: (url, options) =>
      request(async () => decodeBase64((await useSdk().onlineDownloadFirmware(url)).image ?? ''), options),
  }
}

// Until the start installs the real client, every request fails with this text (and leaves the
// offline state), so that nothing calls the host before the interface is up.
export const NOT_INSTALLED_TEXT = 'The online client is not installed'

const notInstalled: OnlineClient = (() => {
  const fail = async (): Promise<never> => {
    status.state = 'offline'
    status.reason = NOT_INSTALLED_TEXT
    throw new Error(NOT_INSTALLED_TEXT)
  }
  return { getAxisList: fail, getAxisListV3: fail, getFirmwarePack: fail, downloadFirmware: fail }
})()

let client: OnlineClient = notInstalled

export function onlineClient(): OnlineClient {
  return client
}

export function setOnlineClient(value: OnlineClient | null): void {
  client = value ?? notInstalled
}

// For tests: back to the state of a fresh start.
export function resetOnlineStatus(): void {
  status.state = 'unknown'
  status.reason = ''
}
