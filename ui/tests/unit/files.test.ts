import { afterEach, describe, expect, it, vi } from 'vitest'
import { splitBinary, type Bridge } from '@/device/bridge'
import { openFile, saveFile, saveFileAs } from '@/platform/files'

function nativeLink(answers: Record<string, unknown>) {
  const calls: { method: string; params: unknown }[] = []
  const link: Bridge = {
    mode: 'native',
    async call<T>(method: string, params?: unknown): Promise<T> {
      calls.push({ method, params })
      return answers[method] as T
    },
    on: () => () => undefined,
  }
  return { link, calls }
}

describe('files in the native window', () => {
  it('opens through the host dialog, reads the kept file raw and names it by id when sent back', async () => {
    const { link, calls } = nativeLink({ 'file.open': { name: 'fw.bin', size: 3, file: 'f-1' } })
    const read = vi.fn(async () => new Uint8Array([0, 1, 255]).buffer)
    const file = await openFile({ title: 'Firmware', types: [{ name: 'Firmware', extensions: ['bin'] }] }, link, read)
    expect(file?.name).toBe('fw.bin')
    expect([...file!.bytes]).toEqual([0, 1, 255])
    expect(calls).toEqual([
      { method: 'file.open', params: [{ title: 'Firmware', filters: [{ name: 'Firmware', extensions: ['bin'] }], byReference: true }] },
    ])
    expect(read).toHaveBeenCalledWith('/__file/f-1')
    // The very bytes go back as the host's id, in a record or alone; a copy goes as bytes.
    expect(splitBinary([{ data: file!.bytes }, file!.bytes], false).params).toEqual([{ data: { $file: 'f-1' } }, { $file: 'f-1' }])
    expect(splitBinary([file!.bytes.slice()], false).params).toEqual(['AAH/'])
  })

  it('refuses a kept file that came back short', async () => {
    const { link } = nativeLink({ 'file.open': { name: 'fw.bin', size: 4, file: 'f-2' } })
    await expect(openFile({}, link, async () => new Uint8Array([1, 2]).buffer)).rejects.toThrow('2 of 4 bytes')
  })

  it('tells a cancelled dialog apart', async () => {
    expect(await openFile({}, nativeLink({ 'file.open': null }).link)).toBeNull()
    expect(await saveFile('a.json', new Uint8Array([1]), {}, nativeLink({ 'file.save': null }).link)).toBe(false)
  })

  it('saves through the host with the suggested name', async () => {
    const { link, calls } = nativeLink({ 'file.save': { name: 'a.json', path: '/tmp/a.json' } })
    const bytes = new Uint8Array([123, 125])
    expect(await saveFile('a.json', bytes, { types: [{ name: 'Configuration', extensions: ['json'] }] }, link)).toBe(true)
    expect(calls[0].method).toBe('file.save')
    expect(calls[0].params).toEqual([{ title: undefined, suggestedName: 'a.json', filters: [{ name: 'Configuration', extensions: ['json'] }] }, bytes])
  })
})

describe('files in a browser', () => {
  afterEach(() => vi.restoreAllMocks())

  const browserLink = nativeLink({}).link
  const link: Bridge = { ...browserLink, mode: 'browser' }

  it('downloads a save under its name without asking the host', async () => {
    let clicked: HTMLAnchorElement | null = null
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked = this
    })
    expect(await saveFile('config.json', new Uint8Array([1, 2]), {}, link)).toBe(true)
    expect(clicked!.download).toBe('config.json')
    expect(clicked!.href).toMatch(/^blob:/)
    expect(document.querySelector('a[download]')).toBeNull()
  })

  it('reads the file chosen in the browser picker, and null when dismissed', async () => {
    let input: HTMLInputElement | null = null
    vi.spyOn(HTMLInputElement.prototype, 'click').mockImplementation(function (this: HTMLInputElement) {
      input = this
    })
    const chosen = openFile({ types: [{ name: 'Pictures', extensions: ['gif', 'png'] }] }, link)
    expect(input!.accept).toBe('.gif,.png')
    const file = new File([new Uint8Array([7, 8, 9])], 'boot.gif')
    Object.defineProperty(input!, 'files', { value: [file] })
    input!.dispatchEvent(new Event('change'))
    const picked = await chosen
    expect(picked?.name).toBe('boot.gif')
    expect([...picked!.bytes]).toEqual([7, 8, 9])

    const dismissed = openFile({}, link)
    input!.dispatchEvent(new Event('cancel'))
    expect(await dismissed).toBeNull()
  })
})

describe('saving with the place it went', () => {
  it.each([
    ['the chosen path', { name: 'a.json', path: '/home/u/Desktop/a.json' }, '/home/u/Desktop/a.json'],
    ['the name when the host gives no path', { name: 'b.json' }, 'b.json'],
    ['null when cancelled', null, null],
  ])('native: %s', async (_case, answer, expected) => {
    expect(await saveFileAs('a.json', new Uint8Array([1]), {}, nativeLink({ 'file.save': answer }).link)).toBe(expected)
  })

  it('browser: the name of the download', async () => {
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => undefined)
    const link: Bridge = { ...nativeLink({}).link, mode: 'browser' }
    expect(await saveFileAs('keyboard_config.json', new Uint8Array([1]), { mime: 'application/json' }, link)).toBe('keyboard_config.json')
    vi.restoreAllMocks()
  })
})
