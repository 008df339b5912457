// The screen page end to end on the `screen` virtual keyboard (model 1: 240 x 135, two slots): a
// generated GIF chosen, one frame cropped where the box was dragged, the frames sent with progress
// and read back from the reports the host wrote to the keyboard; a refused GIF; the boot slot; a
// transfer stopped half-way. One host and one browser for the file.
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { makeGif, paletteColour } from './gif.mjs'
import {
  catalogue,
  collectConsoleErrors,
  connectKeyboard,
  declineDialogs,
  launchBrowser,
  menuItems,
  openPage,
  recordBridge,
  startHost,
} from './support.mjs'

const shotsDir = process.env.QUORVEX_SCREENSHOTS ?? join(process.env.TMPDIR ?? '/tmp', 'quorvex-screenshots')
const SCREEN = { width: 240, height: 135 }
const FRAME_BYTES = SCREEN.width * SCREEN.height * 2
const FLASH_PAGE = 4096

const work = mkdtempSync(join(tmpdir(), 'quorvex-screen-'))
const tracePath = join(work, 'trace.txt')

// A 400 x 300 GIF whose colour tells where a pixel came from: 16-pixel blocks, a different pattern
// per frame.
const blockPixel = (f, x, y) => (f * 37 + (x >> 4) * 7 + (y >> 4) * 29) & 0xff
const files = {
  blocks: { name: 'blocks.gif', bytes: makeGif({ width: 400, height: 300, frames: 3, pixel: blockPixel }) },
  long: { name: 'long.gif', bytes: makeGif({ width: 320, height: 172, frames: 75, pixel: (f, x, y) => (f * 3 + (x >> 3) + (y >> 3)) & 0xff }) },
  huge: { name: 'huge.gif', bytes: makeGif({ width: 700, height: 700, frames: 1, pixel: () => 1 }) },
}
for (const file of Object.values(files)) writeFileSync(join(work, file.name), file.bytes)

let browser
let host
let page
let problems
let consoleErrors
let traffic
let tr

before(async () => {
  mkdirSync(shotsDir, { recursive: true })
  tr = await catalogue('tr-TR')
  browser = await launchBrowser()
  // A millisecond per reply keeps a transfer running long enough to look at, however fast the host.
  host = await startHost(['screen:latency=1'], { extraArgs: ['--trace', tracePath] })
  // The bridge's socket may open while the page loads: its recorders go on before.
  ;({ page, problems } = await openPage(browser, host.url, {
    init: (p) => {
      traffic = recordBridge(p)
    },
  }))
  consoleErrors = collectConsoleErrors(page)
  await connectKeyboard(page)
  await declineDialogs(page)
  await page.locator('[data-menu=screen]').click()
  await page.locator('[data-test=screen-page]').waitFor({ state: 'visible' })
})

after(async () => {
  await page?.close()
  await browser?.close()
  await host?.stop()
  rmSync(work, { recursive: true, force: true })
})

const m = (key, params = {}) => tr.messages[key].replace(/\{(\w+)\}/g, (_, name) => String(params[name] ?? ''))

async function chooseGif(file) {
  const chooser = page.waitForEvent('filechooser')
  await page.locator('[data-test=select-gif]').click()
  await (await chooser).setFiles(join(work, file.name))
}

// The reports the host sent to the keyboard since `from` (a line count), as byte arrays.
function sentReports(from = 0) {
  return readFileSync(tracePath, 'utf8').split('\n').slice(from)
    .filter((line) => line.startsWith('out '))
    .map((line) => Uint8Array.from(line.split(' ').slice(1, 65).map((h) => parseInt(h, 16))))
}
const traceLines = () => readFileSync(tracePath, 'utf8').split('\n').length - 1

// The transfer in the reports: the GIF request's fields and the flash written, by address.
function transferOf(reports) {
  const start = reports.find((r) => r[0] === 12 && r[1] === 4)
  assert.ok(start, 'a GIF request was sent')
  const flash = new Uint8Array(1 << 22).fill(0xff)
  let end = 0
  for (const r of reports.filter((r) => r[0] === 12 && r[1] === 3)) {
    const address = r[2] | (r[3] << 8) | (r[4] << 16) | (r[5] << 24)
    const length = r[6] | (r[7] << 8)
    flash.set(r.subarray(8, 8 + length), address)
    end = Math.max(end, address + length)
  }
  const size = start[4] | (start[5] << 8) | (start[6] << 16) | (start[7] << 24)
  return { slot: start[2], count: start[3], size, flash, end }
}

// The 5-6-5 value of column x, row y of frame k in the flash (column by column, high byte first).
function pixelAt(flash, k, x, y) {
  const at = k * Math.ceil(FRAME_BYTES / FLASH_PAGE) * FLASH_PAGE + 2 * (x * SCREEN.height + y)
  return (flash[at] << 8) | flash[at + 1]
}
const rgb565 = ([r, g, b]) => ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)

describe('the screen page', { timeout: 300000 }, () => {
  it('opens a 75-frame 320x172 GIF quickly: the preview, then the timeline', async () => {
    await chooseGif(files.long)
    const uploader = page.locator('[data-test=gif-uploader]')
    await page.waitForFunction(() => document.querySelector('[data-test=gif-uploader]')?.dataset.openMs !== '')
    const ms = Number(await uploader.getAttribute('data-open-ms'))
    const inHost = Number(await uploader.getAttribute('data-open-core-ms'))
    // The call (the file sent, the host reading it up to its first frame) depends on the build and
    // the machine; ui/bench/screen-open.mjs is where the wait is measured. The page's own share is
    // what the interface adds after the answer: drawing the preview with its crop box.
    console.log(`screen page: file chosen to preview shown in ${ms} ms (75 frames, 320x172); the host's openScreenGif call ${inHost} ms; the page's share ${ms - inHost} ms`)
    assert.ok(inHost > 0 && ms - inHost < 300, `the page added ${ms - inHost} ms`)
    // The strip comes after the preview, once every frame is decoded: a picture per frame.
    await page.waitForFunction(() => document.querySelectorAll('[data-test=timeline-parsed] .thumb img').length === 75)
    assert.equal(await page.locator('[data-test=timeline-parsed] .thumb').count(), 75)
    const sources = await page.locator('[data-test=timeline-parsed] .thumb img').evaluateAll((images) => images.map((i) => i.getAttribute('src')))
    assert.ok(sources.every((src) => src.startsWith('data:image/jpeg;base64,')))
    assert.equal(new Set(sources).size, 75, 'a picture per frame')
    assert.equal((await page.locator('[data-test=preview-title]').textContent()).trim(), m('screenFramePreview', { current: 1, total: 75 }))
    // Two slots on model 1: 64 frames from frame 1.
    assert.equal((await page.locator('[data-test=send-frames]').textContent()).trim(), Array.from({ length: 64 }, (_, i) => i + 1).join(', '))
    assert.equal((await page.locator('[data-test=max-frames]').textContent()).trim(), m('screenMaxFramesSupported', { maxFrames: 64 }))
    await page.screenshot({ path: join(shotsDir, 'screen-opened.png'), fullPage: true })
  })

  it('refuses a GIF larger than 600x600 with the resolution message and keeps no frames', async () => {
    await chooseGif(files.huge)
    const expected = m('screenGifResolutionError', { width: 240, height: 135, currentWidth: 700, currentHeight: 700 })
    await page.locator('.el-message--error', { hasText: expected }).waitFor({ state: 'visible' })
    assert.equal(await page.locator('[data-test=timeline-parsed]').count(), 0)
    assert.equal(await page.locator('[data-test=gif-file]').count(), 0)
  })

  it('sends a cropped frame and two stretched ones into slot 2 with progress; the keyboard holds them', async () => {
    await chooseGif(files.blocks)
    await page.locator('[data-test=timeline-parsed] .thumb').nth(2).waitFor({ state: 'visible' })
    await page.locator('[data-test=preview-image]').waitFor({ state: 'attached' })
    // Drag the box 50 px left and 40 px up from the centre, then crop frame 1.
    const handle = page.locator('cropper-selection')
    await handle.waitFor({ state: 'visible' })
    const box = await handle.boundingBox()
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2)
    await page.mouse.down()
    await page.mouse.move(box.x + box.width / 2 - 25, box.y + box.height / 2 - 20, { steps: 4 })
    await page.mouse.move(box.x + box.width / 2 - 50, box.y + box.height / 2 - 40, { steps: 4 })
    await page.mouse.up()
    // Other work on the page redraws it: the box stays where it was put.
    await page.locator('[data-test=play-preview]').click()
    await page.locator('[data-test=playback] img').waitFor({ state: 'visible' })
    await page.locator('[data-test=stop-preview]').click()
    await page.locator('[data-test=play-preview]').waitFor({ state: 'visible' })
    await page.locator('[data-test=crop]').click()
    await page.locator('.el-message--success', { hasText: m('screenCropSuccess') }).waitFor({ state: 'visible' })
    await page.locator('[data-test=timeline-cropped] .thumb').first().waitFor({ state: 'visible' })

    await page.locator('[data-test=play-preview]').click()
    await page.locator('[data-test=playback] img').waitFor({ state: 'visible' })
    await page.screenshot({ path: join(shotsDir, 'screen-cropped.png'), fullPage: true })
    await page.locator('[data-test=stop-preview]').click()

    await page.locator('[data-test=upload-slot] .el-radio').nth(1).click()
    const from = traceLines()
    await page.locator('[data-test=send-gif]').click()
    await page.locator('[data-test=transfer-progress]').waitFor({ state: 'visible' })
    const menu = await menuItems(page)
    assert.deepEqual(menu.filter((i) => !i.disabled).map((i) => i.key), ['screen'], 'the menu is locked on the screen page')
    for (const control of ['select-gif', 'crop', 'crop-all', 'set-boot', 'send-gif']) {
      assert.equal(await page.locator(`[data-test=${control}]`).isDisabled(), true, `${control} is disabled during the transfer`)
    }
    await page.waitForFunction(() => Number(document.querySelector('[data-test=progress-percent]')?.textContent?.replace('%', '')) > 0)
    await page.screenshot({ path: join(shotsDir, 'screen-sending.png'), fullPage: true })
    const outcome = page.locator('[data-test=transfer-outcome]')
    await outcome.waitFor({ state: 'visible', timeout: 120000 })
    assert.equal(await outcome.getAttribute('data-kind'), 'success')
    assert.ok((await outcome.textContent()).includes(m('screenUpdateSuccess', { count: 3 })))
    assert.deepEqual((await menuItems(page)).filter((i) => i.disabled), [])

    const [sent] = traffic.of('sendScreenGif')
    const crops = sent.params[0].crops
    assert.equal(crops.length, 1)
    const { left, top } = crops[0]
    // The box started at the centre (80, 82).
    assert.ok(left >= 20 && left <= 40 && top >= 32 && top <= 52, `box at ${left},${top}`)

    const transfer = transferOf(sentReports(from))
    assert.deepEqual([transfer.slot, transfer.count, transfer.size], [1, 3, FRAME_BYTES])
    // Every frame is padded to whole flash pages.
    assert.equal(transfer.end, 3 * Math.ceil(FRAME_BYTES / FLASH_PAGE) * FLASH_PAGE)
    // Frame 1 cut at the box; frames 2 and 3 stretched from 400 x 300.
    for (const [x, y] of [[0, 0], [239, 0], [0, 134], [120, 67], [239, 134]]) {
      assert.equal(pixelAt(transfer.flash, 0, x, y), rgb565(paletteColour(blockPixel(0, left + x, top + y))), `frame 1 at ${x},${y}`)
    }
    // Points whose source lies well inside a 16-pixel block, whatever the scaling filter.
    for (const [x, y] of [[8, 8], [216, 118]]) {
      const gx = Math.floor(((x + 0.5) * 400) / 240)
      const gy = Math.floor(((y + 0.5) * 300) / 135)
      assert.equal(pixelAt(transfer.flash, 2, x, y), rgb565(paletteColour(blockPixel(2, gx, gy))), `frame 3 at ${x},${y}`)
    }
  })

  it('sets the second image as the boot image', async () => {
    const from = traceLines()
    await page.locator('[data-test=boot-slot] .el-radio').nth(1).click()
    await page.locator('[data-test=set-boot]').click()
    await page.locator('.el-message--success', { hasText: m('screenSetBootImageSuccess') }).waitFor({ state: 'visible' })
    const boot = sentReports(from).filter((r) => r[0] === 12 && r[1] === 5)
    assert.deepEqual(boot.map((r) => r[2]), [1])
  })

  it('stops a transfer when asked, says the slot is incomplete and unlocks the menu', async () => {
    await chooseGif(files.long)
    await page.locator('[data-test=timeline-parsed] .thumb').nth(74).waitFor({ state: 'attached' })
    await page.locator('[data-test=send-gif]').click()
    await page.waitForFunction(() => document.querySelector('[data-test=transfer-progress]')?.dataset.step === 'isWriting')
    await page.locator('[data-test=stop-transfer]').click()
    const question = page.locator('.el-message-box')
    await question.waitFor({ state: 'visible' })
    await page.screenshot({ path: join(shotsDir, 'screen-stop-question.png') })
    await question.locator('.el-button--primary').click()
    const outcome = page.locator('[data-test=transfer-outcome]')
    await outcome.waitFor({ state: 'visible', timeout: 30000 })
    assert.equal(await outcome.getAttribute('data-kind'), 'cancelled')
    assert.ok((await outcome.textContent()).includes(m('screenTransferCancelled', { slot: 2 })))
    assert.deepEqual((await menuItems(page)).filter((i) => i.disabled), [])
    assert.equal(await page.locator('.el-message--error').count(), 0)
  })

  it('left no script or console errors', () => {
    assert.deepEqual(problems.filter((p) => p.startsWith('script error')), [])
    assert.deepEqual(consoleErrors.filter((e) => !e.includes('Failed to parse GIF')), [])
  })
})
