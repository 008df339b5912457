// The user-interface frame end to end: languages and their storage, connecting, the device page's
// menu for each kind of keyboard, the cable/receiver conflict, unplugging and the single running
// copy. One browser for the whole file; one host per model, each on its own home unless a flow
// needs two hosts (or a restart) on the same page storage.
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import {
  answerChooser,
  catalogue,
  connectKeyboard,
  launchBrowser,
  makeHome,
  menuItems,
  openPage,
  recordBridge,
  removeHome,
  startHost,
  trapWindowClose,
  waitForDevicePage,
} from './support.mjs'

const CABLE_USAGE_PAGE = 65456
const RECEIVER_USAGE_PAGE = 65408
// Every menu item apart from the three that depend on the keyboard (handle, screen, voice).
const BASE_MENU = ['performance', 'lighting', 'customKey', 'highLevelKey', 'macro', 'config', 'update']

let browser
let tr
let ja

before(async () => {
  browser = await launchBrowser()
  tr = await catalogue('tr-TR')
  ja = await catalogue('ja_JP')
})

after(async () => {
  await browser?.close()
})

// Hosts a test started, stopped when it ends (also when it fails).
function hostsOfTest() {
  const hosts = []
  return {
    async start(models, options) {
      const host = await startHost(models, options)
      hosts.push(host)
      return host
    },
    async stopAll() {
      await Promise.all(hosts.splice(0).map((h) => h.stop()))
    },
  }
}

// The connect page's texts as shown.
async function connectPageTexts(page) {
  await page.locator('[data-test=connect]').waitFor({ state: 'visible' })
  return page.evaluate(() => {
    const text = (selector) => document.querySelector(selector)?.textContent?.trim()
    return {
      navLogo: text('.connect-page .logo'),
      connectWelcome: text('.connect h1'),
      connectDesc: text('.connect > p'),
      tips: [...document.querySelectorAll('.connect .tips p')].map((p) => p.textContent.trim()),
      connectBtn: text('[data-test=connect]'),
      lang: document.documentElement.lang,
    }
  })
}

function expectedConnectTexts(cat, code) {
  const m = cat.messages
  return {
    navLogo: m.navLogo,
    connectWelcome: m.connectWelcome,
    connectDesc: m.connectDesc,
    tips: [m.connectTip1, m.connectTip2, m.connectTip3],
    connectBtn: m.connectBtn,
    lang: code,
  }
}

async function chooseLanguage(page, name) {
  await page.locator('.language-picker').first().hover()
  const entry = page.locator('.el-dropdown-menu__item', { hasText: name })
  await entry.waitFor({ state: 'visible' })
  await entry.click()
}

const scriptErrors = (problems) => problems.filter((p) => p.startsWith('script error'))

describe('languages', { timeout: 90000 }, () => {
  const hosts = hostsOfTest()
  let home
  before(() => { home = makeHome() })
  after(async () => {
    await hosts.stopAll()
    removeHome(home)
  })

  it('opens in Turkish at the first start, with nothing stored', async () => {
    const host = await hosts.start(['magnetic-wired'], { home })
    const { page, problems } = await openPage(browser, host.url)
    assert.deepEqual(await connectPageTexts(page), expectedConnectTexts(tr, 'tr-TR'))
    // The default is stored as the choice.
    const stored = JSON.parse(readFileSync(join(home, 'config', 'Quorvex', 'page-storage.json'), 'utf8'))
    assert.equal(stored['plinth-starter-locale'], 'tr-TR')
    assert.deepEqual(problems, [])
    await page.close()
    await hosts.stopAll()
  })

  it('keeps 日本語 after the host is stopped and started again on the same home', async () => {
    let host = await hosts.start(['magnetic-wired'], { home })
    const first = await openPage(browser, host.url)
    assert.equal((await connectPageTexts(first.page)).connectWelcome, tr.messages.connectWelcome)
    await chooseLanguage(first.page, ja.lang)
    await first.page.waitForFunction((text) => document.querySelector('.connect h1')?.textContent?.trim() === text, ja.messages.connectWelcome)
    assert.deepEqual(await connectPageTexts(first.page), expectedConnectTexts(ja, 'ja_JP'))

    // The user ends Quorvex while its page is open and starts it again at once: the language is
    // kept, and the page of the ended copy does not count as a running copy.
    await hosts.stopAll()
    host = await hosts.start(['magnetic-wired'], { home })
    const second = await openPage(browser, host.url)
    assert.deepEqual(await connectPageTexts(second.page), expectedConnectTexts(ja, 'ja_JP'))
    assert.equal(await second.page.locator('.el-message', { hasText: ja.messages.secondCopyWarning }).count(), 0)
    assert.deepEqual(scriptErrors(first.problems), [])
    assert.deepEqual(second.problems, [])
    await first.page.close()
    await second.page.close()
  })
})

describe('connecting', { timeout: 120000 }, () => {
  const hosts = hostsOfTest()
  after(() => hosts.stopAll())

  it('shows the device page in each of the five languages', async () => {
    const host = await hosts.start(['magnetic-wired'])
    const { page, problems } = await openPage(browser, host.url)
    await connectKeyboard(page)
    for (const code of ['en_US', 'ja_JP', 'ko-KR', 'zh_CN', 'tr-TR']) {
      const cat = await catalogue(code)
      await chooseLanguage(page, cat.lang)
      await page.waitForFunction((text) => document.querySelector('.menu-title')?.textContent?.trim() === text, cat.messages.menuTitle)
      const labels = await page.locator('[data-menu]').evaluateAll((items) => items.map((item) => [item.dataset.menu, item.textContent.trim()]))
      assert.deepEqual(labels, BASE_MENU.map((key) => [key, cat.messages[key]]), code)
      assert.equal(await page.evaluate(() => document.documentElement.lang), code)
    }
    assert.deepEqual(problems, [])
    await page.close()
  })

  it('connects magnetic-wired: the device page with its menu, loaded, without script errors', async () => {
    const host = await hosts.start(['magnetic-wired'])
    const { page, problems } = await openPage(browser, host.url)
    await connectKeyboard(page)
    assert.deepEqual((await menuItems(page)).map((i) => i.key), BASE_MENU)
    assert.deepEqual((await menuItems(page)).filter((i) => i.active).map((i) => i.key), ['performance'])
    assert.deepEqual((await menuItems(page)).filter((i) => i.disabled), [])
    assert.equal(await page.locator('.menu-title').textContent(), tr.messages.menuTitle)
    assert.equal(await page.locator('[data-test=keyboard-view]').count(), 1)
    // Every read of the data load was answered: no failure notice.
    assert.equal(await page.locator('.el-message', { hasText: tr.messages.loadingDataFailed }).count(), 0)

    // A menu item switches the content.
    await page.locator('[data-menu=lighting]').click()
    await page.locator('.content[data-page=lighting]').waitFor({ state: 'attached' })
    assert.deepEqual((await menuItems(page)).filter((i) => i.active).map((i) => i.key), ['lighting'])
    assert.deepEqual(problems, [])
    await page.close()
  })

  // What each model's menu shows beyond the base items, and whether the haptic switch is there.
  const models = [
    { model: 'screen', extra: ['screen'], haptic: false },
    { model: 'voice-haptic', extra: ['voice'], haptic: true },
    { model: 'gamepad', extra: ['handle'], haptic: false },
    { model: 'legacy', extra: [], haptic: false },
  ]
  for (const { model, extra, haptic } of models) {
    it(`shows ${extra.length ? `the ${extra.join(', ')} item` : 'no gated item'} for ${model}${haptic ? ', with the haptic switch' : ''}`, async () => {
      const host = await hosts.start([model])
      const { page, problems } = await openPage(browser, host.url)
      await connectKeyboard(page)
      const expected = ['performance', 'lighting', 'customKey', 'highLevelKey', 'macro', 'config', 'handle', 'screen', 'voice', 'update']
        .filter((key) => BASE_MENU.includes(key) || extra.includes(key))
      const items = await menuItems(page)
      assert.deepEqual(items.map((i) => i.key), expected)
      assert.deepEqual(items.filter((i) => i.disabled), [])
      const switchRow = page.locator('.menu .haptic')
      assert.equal(await switchRow.count(), haptic ? 1 : 0)
      if (haptic) {
        assert.match(await switchRow.textContent(), new RegExp(tr.messages.hapticFeedback))
        assert.equal(await switchRow.locator('.el-switch').count(), 1)
      }
      assert.equal(await page.locator('.el-message', { hasText: tr.messages.loadingDataFailed }).count(), 0)
      for (const key of extra) {
        await page.locator(`[data-menu=${key}]`).click()
        await page.locator(`.content[data-page=${key}]`).waitFor({ state: 'attached' })
      }
      assert.deepEqual(scriptErrors(problems), [])
      await page.close()
      await host.stop()
    })
  }

  it('opens a keyboard in its boot loader on "update" with every other item disabled', async () => {
    const host = await hosts.start(['bootloader'])
    const { page, problems } = await openPage(browser, host.url)
    // The boot loader answers only the device and firmware groups: the load waits out the first
    // read of another group (3 x 1000 ms) and stops there, quietly.
    await connectKeyboard(page)
    assert.equal(await page.locator('.el-message', { hasText: tr.messages.loadingDataFailed }).count(), 0)
    const items = await menuItems(page)
    assert.deepEqual(items.map((i) => i.key), BASE_MENU)
    assert.deepEqual(items.filter((i) => i.active).map((i) => i.key), ['update'])
    assert.deepEqual(items.filter((i) => i.disabled).map((i) => i.key), BASE_MENU.filter((k) => k !== 'update'))
    assert.equal(await page.locator('.content[data-page=update]').count(), 1)
    // A disabled item does nothing.
    await page.locator('[data-menu=performance]').click()
    await page.waitForTimeout(200)
    assert.deepEqual((await menuItems(page)).filter((i) => i.active).map((i) => i.key), ['update'])
    assert.equal(await page.locator('.content[data-page=update]').count(), 1)
    assert.deepEqual(scriptErrors(problems), [])
    await page.close()
    await host.stop()
  })

  it('asks about tri-mode on cable and receiver at once and, confirmed, connects the cable', async () => {
    const host = await hosts.start(['tri-mode'])
    const { page, problems } = await openPage(browser, host.url)
    const bridge = recordBridge(page)
    await page.locator('[data-test=connect]').click()
    // Both interfaces of the keyboard are permitted.
    // Offered under one product name; the link tells them apart.
    const offered = await answerChooser(page, { all: true })
    assert.deepEqual(offered.map((name) => name.split(' · ')[1]).sort(), ['2.4G', 'USB'])
    const box = page.locator('.el-message-box')
    await box.waitFor({ state: 'visible' })
    assert.equal((await box.locator('.el-message-box__title').textContent()).trim(), tr.messages.wiredWirelessConflict)
    assert.equal((await box.locator('.el-message-box__message').textContent()).trim(), tr.messages.wiredWirelessConflictDesc)
    // The dialog asks; no error claims that the keyboard is not answering.
    await page.waitForTimeout(300)
    assert.deepEqual(await page.locator('.el-message--error').allTextContents(), [])
    // Nothing is opened before the user answers.
    assert.deepEqual(bridge.of('init'), [])
    assert.equal(new URL(page.url()).pathname, '/connect')
    await box.locator('.el-message-box__btns .el-button--primary').click()
    await waitForDevicePage(page)

    const listed = bridge.of('getDevices').map((c) => c.reply?.result).filter(Array.isArray).at(-1)
    assert.deepEqual(listed.map((d) => d.usagePage).sort(), [RECEIVER_USAGE_PAGE, CABLE_USAGE_PAGE].sort())
    const opened = bridge.of('init').map((c) => c.params[0])
    const cable = listed.find((d) => d.usagePage === CABLE_USAGE_PAGE)
    assert.deepEqual(opened, [cable.id])
    assert.deepEqual((await menuItems(page)).map((i) => i.key), BASE_MENU)
    assert.deepEqual(scriptErrors(problems), [])
    await page.close()
    await host.stop()
  })
})

describe('unplugging', { timeout: 90000 }, () => {
  const hosts = hostsOfTest()
  after(() => hosts.stopAll())

  it('returns to the connect page when the keyboard in use is unplugged', async () => {
    // Long enough for a slow machine to reach the loaded device page first.
    const unplugMs = 20000
    const host = await hosts.start([`magnetic-wired:unplug=${unplugMs}`])
    const started = Date.now()
    const { page, problems } = await openPage(browser, host.url)
    await connectKeyboard(page, { timeoutMs: unplugMs })
    assert.ok(Date.now() - started < unplugMs, 'the device page must be up before the keyboard goes')
    await page.evaluate(() => { window.__e2eBeforeUnplug = true })
    await page.waitForURL((url) => url.pathname === '/connect', { timeout: unplugMs + 10000 })
    await page.locator('[data-test=connect]').waitFor({ state: 'visible', timeout: 10000 })
    // The whole interface started again: a new document, not only another route.
    assert.equal(await page.evaluate(() => window.__e2eBeforeUnplug), undefined)
    assert.equal(await page.locator('[data-menu]').count(), 0)
    assert.deepEqual(scriptErrors(problems), [])
    await page.close()
  })
})

describe('a second running copy', { timeout: 90000 }, () => {
  const hosts = hostsOfTest()
  let home
  before(() => { home = makeHome() })
  after(async () => {
    await hosts.stopAll()
    removeHome(home)
  })

  // Opens a copy that must find the first one running: the warning, no mounted interface, and a
  // request to close its window about 3 seconds later.
  async function expectRefusedCopy(url) {
    const { page, problems } = await openPage(browser, url, { init: trapWindowClose })
    const warning = page.locator('.el-message', { hasText: tr.messages.secondCopyWarning })
    await warning.waitFor({ state: 'visible', timeout: 10000 })
    const warnedAt = await page.evaluate(() => performance.now())
    await page.waitForFunction(() => window.__e2eCloseRequests > 0, null, { timeout: 6000 })
    const closeAt = await page.evaluate(() => window.__e2eCloseAt)
    assert.ok(closeAt - warnedAt > 2000, `the window is closed 3 s after the warning, not ${Math.round(closeAt - warnedAt)} ms`)
    assert.equal(await page.evaluate(() => window.__e2eCloseRequests), 1)
    assert.equal(await page.evaluate(() => document.getElementById('app').childElementCount), 0)
    assert.equal(await warning.isVisible(), true, 'the warning stays until closed')
    assert.deepEqual(problems, [])
    await page.close()
  }

  async function expectWorking(page) {
    for (const key of ['macro', 'performance']) {
      await page.locator(`[data-menu=${key}]`).click()
      await page.locator(`.content[data-page=${key}]`).waitFor({ state: 'attached', timeout: 5000 })
    }
    assert.equal(await page.locator('.el-message', { hasText: tr.messages.secondCopyWarning }).count(), 0)
  }

  it('refuses a second page of the same host and a page of a second host, and the first copy works on', async () => {
    const host = await hosts.start(['magnetic-wired'], { home })
    const first = await openPage(browser, host.url, { init: trapWindowClose })
    await connectKeyboard(first.page)

    await expectRefusedCopy(host.url)
    await expectWorking(first.page)

    // A second Quorvex of the same user shares the page storage, and so the heartbeat.
    const secondHost = await hosts.start(['magnetic-wired'], { home })
    await expectRefusedCopy(secondHost.url)
    await expectWorking(first.page)

    assert.equal(await first.page.evaluate(() => window.__e2eCloseRequests), 0)
    assert.deepEqual(scriptErrors(first.problems), [])

    // Closed normally, the first copy takes its heartbeat with it: the next one starts at once.
    const closed = first.page.waitForEvent('close', { timeout: 5000 })
    const closing = Date.now()
    await first.page.close({ runBeforeUnload: true })
    await closed
    const next = await openPage(browser, host.url, { init: trapWindowClose })
    assert.ok(Date.now() - closing < 4000, 'the next copy must start while the heartbeat would still be fresh')
    await next.page.locator('[data-test=connect]').waitFor({ state: 'visible' })
    assert.equal(await next.page.locator('.el-message', { hasText: tr.messages.secondCopyWarning }).count(), 0)
    assert.deepEqual(next.problems, [])
    await next.page.close()
  })
})
