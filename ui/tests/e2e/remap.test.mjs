// The remap page end to end against the virtual keyboards: keys remapped by drag and by click on
// the main layer and on Fn1, a layer key with its question, a combination, the WIN/MAC switch and
// the factory restore, each checked in the keyboard's replies and again after a reload; the
// full-size, 65 % (empty first row, screen) and ISO (knob) layouts drawn. One browser for the file.
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync } from 'node:fs'
import { join } from 'node:path'
import {
  catalogue,
  collectConsoleErrors,
  connectKeyboard,
  declineDialogs,
  launchBrowser,
  openPage,
  recordBridge,
  startHost,
} from './support.mjs'

const shotsDir = process.env.QUORVEX_SCREENSHOTS ?? join(process.env.TMPDIR ?? '/tmp', 'quorvex-screenshots')
mkdirSync(shotsDir, { recursive: true })

const CODE = { A: 4, B: 5, C: 6, D: 7, E: 8, F: 9, Z: 29, ESC: 41, FN2: 0xf102, TRANSPARENT: 1, CTRL_SHIFT_ESC: 0x1329 }

let browser
let tr

before(async () => {
  browser = await launchBrowser()
  tr = await catalogue('tr-TR')
})

after(async () => {
  await browser?.close()
})

const overlayGone = (page) =>
  page.waitForFunction(() => document.querySelectorAll('.el-loading-mask').length === 0, null, { timeout: 60000 })

async function openRemapPage(page) {
  await declineDialogs(page)
  await page.locator('[data-menu=customKey]').click()
  await page.locator('[data-page-component=customKey]').waitFor({ state: 'visible' })
  await page.locator('[data-test=keyboard-board] [data-key]').first().waitFor({ state: 'visible' })
  await overlayGone(page)
}

const face = (page, position) => page.locator(`[data-key="${position}"] .label`)
const faceText = async (page, position) => (await face(page, position).textContent()).trim()
const faceGlyph = (page, position) => face(page, position).locator('[data-glyph]').getAttribute('data-glyph')

async function waitFace(page, position, text) {
  await page.waitForFunction(
    ({ position, text }) => document.querySelector(`[data-key="${position}"] .label`)?.textContent.trim() === text,
    { position, text },
    { timeout: 10000 },
  )
}

async function showLayer(page, layer) {
  await page.locator(`[data-layer-button="${layer}"]`).click()
  await page.waitForFunction((l) => document.querySelector('.device-keyboard')?.dataset.layer === String(l), layer)
  await overlayGone(page)
}

async function openTab(page, tab) {
  await page.locator(`[data-tab=${tab}]`).click()
  await page.locator(`[data-panel=${tab}]`).waitFor({ state: 'visible' })
}

// The keyboard's answers to the page's setKeyCode writes since `from`: [{layer,row,col,keycode}].
async function writesSince(bridge, from) {
  const calls = bridge.of('setKeyCode').slice(from)
  const deadline = Date.now() + 10000
  while (calls.some((c) => !c.reply) && Date.now() < deadline) {
    await new Promise((done) => setTimeout(done, 50))
    calls.splice(0, calls.length, ...bridge.of('setKeyCode').slice(from))
  }
  return calls.map((c) => {
    assert.equal(c.reply?.ok, true, `setKeyCode failed: ${JSON.stringify(c.reply)}`)
    return c.reply.result
  })
}

async function acceptQuestion(page, { cancel = false } = {}) {
  const box = page.locator('.el-message-box')
  await box.waitFor({ state: 'visible' })
  const text = (await box.locator('.el-message-box__message').textContent()).trim()
  await box.locator(cancel ? '.el-message-box__btns .el-button:not(.el-button--primary)' : '.el-message-box__btns .el-button--primary').click()
  await box.waitFor({ state: 'hidden' })
  return text
}

describe('remap page', () => {
  it('remaps by drag and by click on the main layer and Fn1, builds a combination, switches WIN/MAC and restores, with the keyboard holding what the page shows', async () => {
    const host = await startHost(['magnetic-wired'])
    try {
      let { page, problems } = await openPage(browser, host.url)
      let consoleErrors = collectConsoleErrors(page)
      let bridge = recordBridge(page)
      await connectKeyboard(page)
      await openRemapPage(page)
      await page.screenshot({ path: join(shotsDir, 'remap-full-size.png') })
      assert.equal(await faceText(page, '3-1'), 'A')

      // Main layer: B dragged onto A, then S selected and C clicked.
      let from = bridge.of('setKeyCode').length
      await page.locator('[data-panel=basic] [data-code="5"]').dragTo(page.locator('[data-key="3-1"]'))
      await waitFace(page, '3-1', 'B')
      await page.locator('[data-key="3-2"]').click()
      await page.locator('[data-panel=basic] [data-code="6"]').click()
      await waitFace(page, '3-2', 'C')
      // A key of the keyboard dragged onto another copies its code.
      await page.locator('[data-key="3-2"]').dragTo(page.locator('[data-key="3-7"]'))
      await waitFace(page, '3-7', 'C')
      assert.deepEqual(await writesSince(bridge, from), [
        { layer: 0, row: 3, col: 1, keycode: CODE.B },
        { layer: 0, row: 3, col: 2, keycode: CODE.C },
        { layer: 0, row: 3, col: 7, keycode: CODE.C },
      ])
      // The keys now differ from the factory layout and say so.
      assert.equal(await page.locator('[data-key="3-1"] [data-test=key-changed]').count(), 1)
      assert.equal(await page.locator('[data-key="3-3"] [data-test=key-changed]').count(), 0)

      // Fn1: D by drag, E by click, and the layer key Fn2 after its question.
      await showLayer(page, 1)
      from = bridge.of('setKeyCode').length
      await page.locator('[data-panel=basic] [data-code="7"]').dragTo(page.locator('[data-key="3-3"]'))
      await waitFace(page, '3-3', 'D')
      await page.locator('[data-key="3-4"]').click()
      await page.locator('[data-panel=basic] [data-code="8"]').click()
      await waitFace(page, '3-4', 'E')
      await openTab(page, 'special')
      await page.locator('[data-panel=special] [data-code="61698"]').dragTo(page.locator('[data-key="3-5"]'))
      assert.equal(await acceptQuestion(page), tr.messages.keyboardFnClearTip)
      await waitFace(page, '3-5', 'Fn2')
      const fnWrites = await writesSince(bridge, from)
      assert.deepEqual(fnWrites.slice(0, 2), [
        { layer: 1, row: 3, col: 3, keycode: CODE.D },
        { layer: 1, row: 3, col: 4, keycode: CODE.E },
      ])
      assert.deepEqual(
        fnWrites.slice(2).sort((a, b) => a.layer - b.layer),
        [
          { layer: 1, row: 3, col: 5, keycode: CODE.FN2 },
          { layer: 2, row: 3, col: 5, keycode: CODE.TRANSPARENT },
          { layer: 3, row: 3, col: 5, keycode: CODE.TRANSPARENT },
        ],
      )

      // Combination on the main layer: Ctrl (on from the start) + Shift + Esc on F.
      await showLayer(page, 0)
      await openTab(page, 'combine')
      await page.locator('[data-key="3-6"]').click()
      await page.locator('[data-modifier=Shift]').click()
      await page.locator('[data-panel=combine] [data-code="41"]').click()
      from = bridge.of('setKeyCode').length
      await page.locator('[data-test=combine-apply]').click()
      await page.locator('.el-message--success').filter({ hasText: tr.messages.combineSetSuccess }).waitFor()
      assert.deepEqual(await writesSince(bridge, from), [{ layer: 0, row: 3, col: 6, keycode: CODE.CTRL_SHIFT_ESC }])
      assert.equal(await faceGlyph(page, '3-6'), 'combine')
      assert.match(await page.locator('[data-key="3-6"]').getAttribute('title'), /Shift\+Ctrl\+Esc/)
      await page.screenshot({ path: join(shotsDir, 'remap-combine.png') })

      // A page opened afresh reads back what the keyboard holds.
      assert.deepEqual(problems.filter((p) => p.startsWith('script error')), [])
      assert.deepEqual(consoleErrors, [])
      await page.close()
      ;({ page, problems } = await openPage(browser, host.url))
      consoleErrors = collectConsoleErrors(page)
      bridge = recordBridge(page)
      await connectKeyboard(page)
      await openRemapPage(page)
      assert.equal(await faceText(page, '3-1'), 'B')
      assert.equal(await faceText(page, '3-2'), 'C')
      assert.equal(await faceText(page, '3-7'), 'C')
      assert.equal(await faceGlyph(page, '3-6'), 'combine')
      await showLayer(page, 1)
      assert.deepEqual([await faceText(page, '3-3'), await faceText(page, '3-4'), await faceText(page, '3-5')], ['D', 'E', 'Fn2'])
      await showLayer(page, 2)
      assert.equal(await faceText(page, '3-5'), '△')

      // MAC mode keeps its own keycodes: the WIN edits are not there, a MAC edit stays in MAC.
      await page.locator('[data-os-button=MAC]').click()
      assert.equal(await acceptQuestion(page), tr.messages.keyboardDialogBody)
      await page.locator('.el-message--success').filter({ hasText: tr.messages.keyboardSwitchSuccess }).waitFor()
      await overlayGone(page)
      assert.equal(await page.locator('.device-keyboard').getAttribute('data-system'), 'MAC')
      assert.equal(await page.locator('.device-keyboard').getAttribute('data-layer'), '0')
      assert.equal(await faceText(page, '3-1'), 'A')
      await openTab(page, 'basic')
      await page.locator('[data-key="3-1"]').click()
      await page.locator('[data-panel=basic] [data-code="29"]').click()
      await waitFace(page, '3-1', 'Z')
      await page.locator('[data-os-button=WIN]').click()
      await acceptQuestion(page)
      await overlayGone(page)
      await page.waitForFunction(() => document.querySelector('.device-keyboard')?.dataset.system === 'WIN')
      await waitFace(page, '3-1', 'B')

      // Restore: Cancel writes nothing; confirmed, every layer of both modes is back, in WIN.
      from = bridge.of('setKeyCode').length
      await page.locator('[data-test=restore-layout]').click()
      await acceptQuestion(page, { cancel: true })
      assert.equal(bridge.of('setKeyCode').length, from)
      const modesBefore = bridge.of('setSystemType').length
      await page.locator('[data-test=restore-layout]').click()
      assert.equal(await acceptQuestion(page), tr.messages.remapRestoreConfirm)
      await page.locator('.el-message--success').filter({ hasText: tr.messages.remapRestoreDone }).waitFor({ timeout: 120000 })
      await overlayGone(page)
      const modes = bridge.of('setSystemType').slice(modesBefore).map((c) => c.params[0])
      assert.deepEqual(modes, ['MAC', 'WIN'])
      assert.equal(await page.locator('.device-keyboard').getAttribute('data-system'), 'WIN')
      assert.deepEqual([await faceText(page, '3-1'), await faceText(page, '3-2')], ['A', 'S'])
      assert.equal(await page.locator('[data-test=key-changed]').count(), 0)
      await showLayer(page, 1)
      assert.deepEqual([await faceText(page, '3-3'), await faceText(page, '3-5')], ['△', '△'])
      await page.locator('[data-os-button=MAC]').click()
      await acceptQuestion(page)
      await overlayGone(page)
      await page.waitForFunction(() => document.querySelector('.device-keyboard')?.dataset.system === 'MAC')
      await waitFace(page, '3-1', 'A')

      assert.deepEqual(problems.filter((p) => p.startsWith('script error')), [])
      assert.deepEqual(consoleErrors, [])
    } finally {
      await host.stop()
    }
  })

  it('draws the ISO layout with its knob and the 65 % layout with its screen, and remaps there by click on Fn1', async () => {
    const host = await startHost(['tri-mode'])
    try {
      const { page } = await openPage(browser, host.url)
      const bridge = recordBridge(page)
      await connectKeyboard(page)
      await openRemapPage(page)
      // The ISO Enter is one key drawn from two rectangles; the knob takes no selection.
      const iso = page.locator('[data-key="2-13"]')
      assert.equal(await iso.evaluate((el) => el.classList.contains('iso')), true)
      const knob = page.locator('[data-type=knob]')
      assert.equal(await knob.count(), 1)
      await knob.click()
      assert.equal(await page.locator('.key.selected').count(), 0)
      assert.equal(await page.locator('[data-tab=triMode]').count(), 1)
      await page.screenshot({ path: join(shotsDir, 'remap-iso.png') })

      await showLayer(page, 1)
      const from = bridge.of('setKeyCode').length
      await page.locator('[data-key="3-1"]').click()
      await page.locator('[data-panel=basic] [data-code="9"]').click()
      await waitFace(page, '3-1', 'F')
      assert.deepEqual(await writesSince(bridge, from), [{ layer: 1, row: 3, col: 1, keycode: CODE.F }])
    } finally {
      await host.stop()
    }
    const screenHost = await startHost(['screen'])
    try {
      const { page } = await openPage(browser, screenHost.url)
      await connectKeyboard(page)
      await openRemapPage(page)
      // Row 0 is empty: row 1 starts at the top of the board (less than a key gap down).
      const top = await page.locator('[data-key="1-0"]').evaluate((el) => el.offsetTop)
      const keyHeight = await page.locator('[data-key="1-0"]').evaluate((el) => el.offsetHeight)
      assert.ok(top < keyHeight / 5, `row 1 at ${top}px with keys ${keyHeight}px high`)
      assert.equal(await page.locator('[data-type=screen]').count(), 1)
      await page.screenshot({ path: join(shotsDir, 'remap-65.png') })
    } finally {
      await screenHost.stop()
    }
  })
})
