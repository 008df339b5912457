// The data load end to end: the key model arrives in one bridge call while a progress bar counts
// its rows; the reads only one page needs wait for that page; what the page then writes lands on
// the keyboard.
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { bridgeCall, catalogue, collectConsoleErrors, connectBridge, connectKeyboard, declineDialogs, launchBrowser, openPage, recordBridge, startHost } from './support.mjs'

let browser
let tr

before(async () => {
  browser = await launchBrowser()
  tr = await catalogue('tr-TR')
})

after(async () => {
  await browser?.close()
})

describe('data load', { timeout: 120000 }, () => {
  it('reads the key model in one call with a progress bar, and page-only reads when their page opens', async () => {
    // A slow keyboard (6 ms per exchange) keeps the progress bar up long enough to be seen.
    const host = await startHost(['magnetic-wired:latency=6'])
    try {
      let bridge
      const { page, problems } = await openPage(browser, host.url, { init: (p) => { bridge = recordBridge(p) } })
      const consoleErrors = collectConsoleErrors(page)
      // Every progress text the page shows while it loads.
      const seen = []
      const watcher = setInterval(async () => {
        try {
          const text = await page.locator('[data-test=key-read-progress]').textContent({ timeout: 50 })
          if (text && !seen.includes(text.trim())) seen.push(text.trim())
        } catch { /* not shown now */ }
      }, 40)
      try {
        await connectKeyboard(page, { timeoutMs: 30000 })
      } finally {
        clearInterval(watcher)
      }
      await page.screenshot({ path: `${process.env.QUORVEX_SHOTS ?? '/tmp'}/quorvex-load-done.png` })

      const progressTexts = seen.filter((text) => /\d\/6/.test(text))
      assert.ok(progressTexts.length > 0, `no progress seen (saw ${JSON.stringify(seen)})`)
      const pattern = tr.messages.loadingKeys.replace('{current}', '(\\d)').replace('{total}', '6')
      assert.match(progressTexts[0], new RegExp(pattern))
      assert.equal(await page.locator('[data-test=key-read-progress]').count(), 0)

      // One call for the whole model; no single-key traffic across the bridge.
      const reads = bridge.of('readKeyModel')
      assert.equal(reads.length, 1)
      assert.deepEqual(reads[0].params[0], { layer: 0 })
      assert.equal(reads[0].reply?.ok, true)
      // Four layers in 24 row reads, 6 geometry rows, two reads per present key.
      const result = reads[0].reply.result
      assert.equal(result.exchanges, 24 + 6 + 2 * result.performance.length)
      for (const single of ['getKeyCode', 'getKeyLayout', 'getPerformance', 'getHigherKey', 'getKeyLayoutStyle']) {
        assert.equal(bridge.of(single).length, 0, `${single} went over the bridge`)
      }
      // Macros and factory keycodes wait for their pages.
      assert.equal(bridge.of('getMacroAllData').length, 0)
      assert.equal(bridge.of('getDefaultKeyLayout').length, 0)
      await declineDialogs(page)
      await page.locator('[data-menu=macro]').click()
      await page.waitForFunction(() => document.querySelector('.content[data-page=macro]'))
      for (let i = 0; i < 100 && bridge.of('getMacroAllData').length === 0; i++) await page.waitForTimeout(50)
      assert.equal(bridge.of('getMacroAllData').length, 1)
      await declineDialogs(page)
      await page.locator('[data-menu=customKey]').click()
      for (let i = 0; i < 200 && bridge.of('getDefaultKeyLayout').filter((c) => c.reply).length < 48; i++) await page.waitForTimeout(50)
      assert.equal(bridge.of('getDefaultKeyLayout').length, 48)
      // Opening the macro page again reads nothing more.
      await declineDialogs(page)
      await page.locator('[data-menu=macro]').click()
      await page.waitForTimeout(300)
      assert.equal(bridge.of('getMacroAllData').length, 1)

      assert.deepEqual(problems.filter((p) => p.startsWith('script error')), [])
      assert.deepEqual(consoleErrors, [])
    } finally {
      await host.stop()
    }
  })

  it('a model read after a remap holds what the keyboard holds, layer by layer', async () => {
    const host = await startHost(['magnetic-wired'])
    try {
      const { page } = await openPage(browser, host.url)
      await page.locator('[data-test=connect]').waitFor({ state: 'visible' })
      assert.ok(await connectBridge(page, host.token))
      const devices = (await bridgeCall(page, 'getDevices')).result
      assert.equal((await bridgeCall(page, 'init', [devices[0].id])).ok, true)
      // Different keycodes on layers 1 and 3 of one key.
      for (const [layer, keycode] of [[1, 0x2a], [3, 0x1106]]) {
        const reply = await bridgeCall(page, 'setKeyCode', [{ layer, row: 2, col: 3, keycode }])
        assert.equal(reply.result.keycode, keycode)
      }
      const model = (await bridgeCall(page, 'readKeyModel', [{ layer: 0 }])).result
      for (let layer = 0; layer < 4; layer++) {
        const single = (await bridgeCall(page, 'getKeyCode', [{ layer, row: 2, col: 3 }])).result.keycode
        assert.equal(model.layers[layer][2][3], single, `layer ${layer}`)
      }
      assert.equal(model.layers[1][2][3], 0x2a)
      assert.equal(model.layers[3][2][3], 0x1106)
    } finally {
      await host.stop()
    }
  })
})
