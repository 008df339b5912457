// The device page's pages end to end: every menu entry of every virtual model mounts its page (or
// the "not available yet" panel) without a console error; the online service with and without the
// fake service (switch library, firmware check, the quiet offline state); the "Add device…" entry
// with nothing new; the banner when the host goes away. One browser for the file, one host per
// model.
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import {
  catalogue,
  collectConsoleErrors,
  connectKeyboard,
  declineDialogs,
  launchBrowser,
  menuItems,
  openPage,
  startHost,
  switchFakeService,
} from './support.mjs'

let browser
let tr

before(async () => {
  browser = await launchBrowser()
  tr = await catalogue('tr-TR')
})

after(async () => {
  await browser?.close()
})

const scriptErrors = (problems) => problems.filter((p) => p.startsWith('script error'))

// A host and a page on it, with the page's console errors collected.
async function open(model, { fakeService = false } = {}) {
  const host = await startHost([model])
  try {
    const { page, problems } = await openPage(browser, host.url)
    const consoleErrors = collectConsoleErrors(page)
    await page.locator('[data-test=connect]').waitFor({ state: 'visible' })
    if (fakeService) assert.equal((await switchFakeService(page, host.token, true)).fake, true)
    return { host, page, problems, consoleErrors }
  } catch (e) {
    await host.stop()
    throw e
  }
}

// Clicks a menu entry; a question that opened meanwhile is declined first.
async function clickMenu(page, key) {
  await declineDialogs(page)
  try {
    await page.locator(`[data-menu=${key}]`).click({ timeout: 3000 })
  } catch (e) {
    if (!(await page.locator('.el-message-box').isVisible())) throw e
    await declineDialogs(page)
    await page.locator(`[data-menu=${key}]`).click()
  }
}

// Clicks each enabled menu entry and checks that its page is mounted in the content area without
// an error; resolves with what each entry showed.
async function visitEveryPage(page) {
  const shown = {}
  for (const item of await menuItems(page)) {
    if (item.disabled) continue
    await clickMenu(page, item.key)
    const mounted = page.locator(`.content[data-page=${item.key}] [data-page-component=${item.key}]`)
    await mounted.waitFor({ state: 'visible' })
    assert.equal(await page.locator('[data-test=page-failed]').count(), 0, `${item.key} failed`)
    shown[item.key] = (await mounted.getAttribute('data-test')) === 'page-not-available'
      ? (await mounted.textContent()).trim()
      : 'page'
  }
  return shown
}

// Every enabled menu entry mounts its page or the translated panel, and the menu answers after.
async function expectEveryPage(page, model) {
  const enabled = (await menuItems(page)).filter((i) => !i.disabled).map((i) => i.key)
  assert.ok(enabled.length > 0)
  if (model === 'bootloader') assert.deepEqual(enabled, ['update'])
  const shown = await visitEveryPage(page)
  assert.deepEqual(Object.keys(shown), enabled)
  for (const [key, text] of Object.entries(shown)) {
    if (text === 'page') continue
    assert.ok(text.includes(tr.messages.pageNotAvailable), `${key}: ${text}`)
    assert.ok(text.includes(tr.messages[key]), `${key} names its page: ${text}`)
  }
  await clickMenu(page, enabled[0])
  await page.locator(`.content[data-page=${enabled[0]}]`).waitFor({ state: 'attached' })
}

describe('pages by menu entry', { timeout: 240000 }, () => {
  // magnetic-wired is visited by the offline test below, on the same host.
  for (const model of ['tri-mode', 'screen', 'voice-haptic', 'gamepad', 'legacy', 'bootloader']) {
    it(`${model}: every menu entry mounts its page or the translated "not available yet" panel`, async () => {
      const { host, page, problems, consoleErrors } = await open(model)
      try {
        await connectKeyboard(page)
        await expectEveryPage(page, model)
        assert.deepEqual(consoleErrors, [])
        assert.deepEqual(scriptErrors(problems), [])
      } finally {
        await page.close()
        await host.stop()
      }
    })
  }
})

describe('the online service', { timeout: 120000 }, () => {
  it('with the fake service: the switch library is built and the firmware check marks the update entry', async () => {
    const { host, page, problems, consoleErrors } = await open('magnetic-wired', { fakeService: true })
    try {
      await connectKeyboard(page)
      // Both are background requests made when the page is idle.
      const frame = page.locator('.device-page')
      await page.waitForFunction(() => {
        const d = document.querySelector('.device-page')?.dataset
        return d && Number(d.switchTypes) > 0 && d.newFirmware === 'yes'
      }, null, { timeout: 15000 })
      assert.equal(await frame.getAttribute('data-online'), 'online')
      await page.locator('[data-menu=update] [data-test=update-dot]').waitFor({ state: 'visible' })
      assert.deepEqual(await page.locator('.el-message--error').allTextContents(), [])
      assert.deepEqual(consoleErrors, [])
      assert.deepEqual(scriptErrors(problems), [])
    } finally {
      await page.close()
      await host.stop()
    }
  })

  it('without a service (magnetic-wired): no error toast at connect, the quiet offline state, every page, '
    + '"Add device…" with nothing new, and a banner with a reload button when the host stops', async () => {
    const { host, page, problems, consoleErrors } = await open('magnetic-wired')
    try {
      await connectKeyboard(page)
      await page.waitForFunction(() => document.querySelector('.device-page')?.dataset.online === 'offline', null, { timeout: 15000 })
      const frame = page.locator('.device-page')
      assert.equal(await frame.getAttribute('data-switch-types'), '0')
      assert.equal(await frame.getAttribute('data-new-firmware'), 'no')
      assert.equal(await page.locator('[data-test=update-dot]').count(), 0)
      assert.deepEqual(await page.locator('.el-message--error').allTextContents(), [])

      await expectEveryPage(page, 'magnetic-wired')

      await page.locator('.device-switcher .el-select').click()
      await page.locator('.el-select-dropdown__item:visible').last().click()
      await page.locator('.el-message', { hasText: tr.messages.addDeviceNothingNew }).waitFor({ state: 'visible' })
      assert.equal(await page.locator('[data-test=bridge-lost]').count(), 0)
      assert.deepEqual(consoleErrors, [])
      assert.deepEqual(scriptErrors(problems), [])

      await host.stop()
      const banner = page.locator('[data-test=bridge-lost]')
      await banner.waitFor({ state: 'visible' })
      assert.ok((await banner.textContent()).includes(tr.messages.bridgeLost))
      assert.equal(await banner.locator('[data-test=bridge-reload]').isVisible(), true)
      assert.deepEqual(scriptErrors(problems), [])
    } finally {
      await page.close()
      await host.stop()
    }
  })
})
