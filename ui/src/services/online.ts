// The online service as the switch library needs it. The client itself (base address, key
// header, timeouts) is installed at start with setOnlineClient; until then every request fails
// with a clear message, which the callers log.
export interface OnlineClient {
  getAxisList(): Promise<any[]>
  getAxisListV3(query: { boardId: number; vendorId: number; productId: number }): Promise<any[]>
}

const unavailable: OnlineClient = {
  getAxisList: () => Promise.reject(new Error('The online service is not available')),
  getAxisListV3: () => Promise.reject(new Error('The online service is not available')),
}

let client: OnlineClient = unavailable

export function onlineClient(): OnlineClient {
  return client
}

export function setOnlineClient(value: OnlineClient | null): void {
  client = value ?? unavailable
}
