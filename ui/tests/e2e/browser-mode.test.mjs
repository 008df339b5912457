// The packaged interface in a real browser: quorvex in browser mode with a virtual keyboard,
// opened in headless Chromium.
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { bridgeCall, connectBridge, launchBrowser, openPage, recordBridge, startHost } from './support.mjs'

describe('quorvex in browser mode', { timeout: 120000 }, () => {
  let host
  let browser

  before(async () => {
    host = await startHost(['magnetic-wired'])
    browser = await launchBrowser()
  })

  after(async () => {
    await browser?.close()
    await host?.stop()
  })

  it('loads the interface from the printed address', { timeout: 30000 }, async () => {
    const { page, problems } = await openPage(browser, host.url)
    assert.equal(await page.title(), 'QUORVEX')
    // The page's scripts ran: the application mounted something into its root.
    await page.waitForFunction(() => (document.getElementById('app')?.childElementCount ?? 0) > 0)
    assert.deepEqual(problems, [])
    await page.close()
  })

  it('answers a route of the interface and an unknown path with the interface', { timeout: 30000 }, async () => {
    for (const path of ['/device', '/connect', '/no/such/page.png']) {
      const { page, problems } = await openPage(browser, host.origin + path)
      assert.equal(await page.title(), 'QUORVEX', path)
      assert.deepEqual(problems, [], path)
      await page.close()
    }
  })

  it('ships the crawler file', { timeout: 30000 }, async () => {
    const { page } = await openPage(browser, host.url)
    const robots = await page.evaluate(async () => {
      const res = await fetch('/robots.txt')
      return { status: res.status, type: res.headers.get('content-type'), text: await res.text() }
    })
    assert.equal(robots.status, 200)
    assert.match(robots.type, /^text\/plain/)
    assert.equal(robots.text, 'User-agent: *\nAllow: /\n')
    await page.close()
  })

  it('reaches the virtual keyboard through the bridge from the page', { timeout: 30000 }, async () => {
    const { page } = await openPage(browser, host.url)
    assert.equal(await connectBridge(page, host.token), true)

    const app = await bridgeCall(page, 'app.info')
    assert.equal(app.ok, true, JSON.stringify(app))
    assert.equal(app.result.name, 'Quorvex')
    assert.equal(app.result.mode, 'browser')

    // Until a keyboard is permitted the host asks through "chooseDevice" (answered by the socket
    // here, or by the interface itself): either way the virtual keyboard is then listed.
    const devices = await bridgeCall(page, 'getDevices')
    assert.equal(devices.ok, true, JSON.stringify(devices))
    assert.equal(devices.result.length, 1, JSON.stringify(devices.result))
    const [keyboard] = devices.result
    assert.equal(keyboard.vendorId, 0x1ca6)
    assert.equal(keyboard.usagePage, 0xffb0)

    const opened = await bridgeCall(page, 'init', [keyboard.id])
    assert.equal(opened.ok, true, JSON.stringify(opened))
    // Requests that travel to the virtual keyboard and back.
    const version = await bridgeCall(page, 'getProtocolVersion')
    assert.equal(version.ok, true, JSON.stringify(version))
    assert.equal(typeof version.result.mainVersion, 'number')
    const info = await bridgeCall(page, 'getDevicesInfo')
    assert.equal(info.ok, true, JSON.stringify(info))
    assert.match(info.result.appVersion, /^\d+\.\d+\.\d+\.\d+$/)

    const unknown = await bridgeCall(page, 'noSuchOperation')
    assert.equal(unknown.ok, false)
    assert.match(JSON.stringify(unknown.error), /Unknown method: noSuchOperation/)
    await page.close()
  })

  it('refuses a bridge socket without the launch token', { timeout: 30000 }, async () => {
    const { page } = await openPage(browser, host.url)
    assert.equal(await connectBridge(page, '0'.repeat(64)), false)
    assert.equal(await connectBridge(page, ''), false)
    await page.close()
  })
})

describe('stopping quorvex', { timeout: 60000 }, () => {
  it('ends the host process cleanly and leaves nothing running', async () => {
    const host = await startHost(['magnetic-wired'])
    try {
      const browser = await launchBrowser()
      try {
        const { page } = await openPage(browser, host.url)
        assert.equal(await connectBridge(page, host.token), true)
      } finally {
        await browser.close()
      }
      const ended = await host.stop()
      assert.deepEqual(ended, { code: 0, signal: null })
      assert.throws(() => process.kill(host.child.pid, 0), { code: 'ESRCH' })
    } finally {
      await host.stop()
    }
  })
})

describe('a browser that quorvex starts', { timeout: 120000 }, () => {
  let host
  let browser

  before(async () => {
    host = await startHost(['magnetic-wired'], { open: true })
    browser = await launchBrowser()
  })

  after(async () => {
    await browser?.close()
    await host?.stop()
  })

  // Whether a call of the page's own bridge got its answer (the host refuses the socket otherwise).
  const answered = (bridge) => bridge.calls.some((c) => bridge.of(c.method).some((call) => call.reply))

  it('gets a one-time address, which the page trades for the token once', { timeout: 60000 }, async () => {
    assert.match(host.openedUrl, /^http:\/\/127\.0\.0\.1:\d+\/#code=[0-9a-f]{64}$/)
    assert.ok(!host.openedUrl.includes(host.token), 'the token stays out of the browser\'s command line')
    let bridge
    const { page, problems } = await openPage(browser, host.openedUrl, { init: (p) => { bridge = recordBridge(p) } })
    await page.waitForFunction(() => sessionStorage.getItem('quorvex-token') !== null)
    assert.equal(await page.evaluate(() => sessionStorage.getItem('quorvex-token')), host.token)
    assert.equal(await page.evaluate(() => location.hash), '', 'the spent code leaves the address')
    await page.waitForFunction(() => (document.getElementById('app')?.childElementCount ?? 0) > 0)
    for (let i = 0; i < 100 && !answered(bridge); i++) await new Promise((done) => setTimeout(done, 100))
    assert.ok(answered(bridge), 'the page\'s bridge answers')
    assert.deepEqual(problems, [])

    // A reload keeps the bridge: the token stays with the tab.
    const seen = bridge.calls.length
    await page.reload({ waitUntil: 'load' })
    for (let i = 0; i < 100 && !bridge.calls.slice(seen).some((c) => bridge.of(c.method).some((call) => call.id === c.id && call.reply)); i++) {
      await new Promise((done) => setTimeout(done, 100))
    }
    assert.ok(bridge.calls.length > seen, 'the reloaded page calls the host')
    await page.close()

    // Another page with the same address gets nothing: the code is spent.
    const again = await openPage(browser, host.openedUrl)
    await again.page.waitForFunction(() => location.hash === '')
    for (let i = 0; i < 50 && !again.problems.some((p) => p.includes('/__token')); i++) await new Promise((done) => setTimeout(done, 100))
    assert.ok(again.problems.some((p) => p.startsWith('HTTP 403') && p.includes('/__token')), JSON.stringify(again.problems))
    await again.page.close()
  })
})
