// The update page end to end against virtual keyboards and the host's fake online service: the
// update mark, updates from the online firmware and from local files, a rejected image and its
// retry, a keyboard that starts in its boot loader, the settings row and the factory reset. One
// browser for the file; one host per model, shared by the tests of that model.
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import {
  bridgeCall,
  catalogue,
  collectConsoleErrors,
  connectBridge,
  connectKeyboard,
  declineDialogs,
  hostBinary,
  launchBrowser,
  menuItems,
  openPage,
  startHost,
  switchFakeService,
} from './support.mjs'

const shotsDir = process.env.QUORVEX_SCREENSHOTS ?? join(process.env.TMPDIR ?? '/tmp', 'quorvex-screenshots')
const ctl = process.env.QUORVEX_CTL ?? join(dirname(hostBinary), '..', 'cli', 'quorvexctl')
const ctlBinary = (() => {
  for (const candidate of [ctl, join(dirname(hostBinary), 'quorvexctl')]) {
    try {
      execFileSync(candidate, ['models'], { stdio: 'ignore' })
      return candidate
    } catch { /* next */ }
  }
  throw new Error('no quorvexctl next to the host (set QUORVEX_CTL)')
})()

let browser
let files
// The Turkish texts the page shows (Turkish is the language at a first start).
let tr

// A firmware image the virtual boot loader accepts, and a copy with one byte changed.
function makeImages() {
  const dir = mkdtempSync(join(tmpdir(), 'quorvex-update-'))
  const good = join(dir, 'QV_HE104_v1.4.0.0.bin')
  execFileSync(ctlBinary, ['virtual-image', good, '--version', '1.4.0.0'], { stdio: 'ignore' })
  const bytes = readFileSync(good)
  bytes[1000] ^= 0xff
  const corrupted = join(dir, 'QV_HE104_broken.bin')
  writeFileSync(corrupted, bytes)
  const empty = join(dir, 'empty.bin')
  writeFileSync(empty, Buffer.alloc(0))
  const text = join(dir, 'firmware.bin.txt')
  writeFileSync(text, 'not firmware')
  return { dir, good, corrupted, empty, text, goodSize: readFileSync(good).length }
}

before(async () => {
  mkdirSync(shotsDir, { recursive: true })
  browser = await launchBrowser()
  tr = (await catalogue('tr-TR')).messages
  files = makeImages()
})

after(async () => {
  await browser?.close()
})

const scriptErrors = (problems) => problems.filter((p) => p.startsWith('script error'))

// A host on `model`, a page connected to its keyboard and showing the update page, and a bridge
// socket of the test's own with the same keyboard open.
async function openUpdatePage(model, { fakeService = false } = {}) {
  const host = await startHost([model])
  try {
    const { page, problems } = await openPage(browser, host.url)
    await page.setViewportSize({ width: 1440, height: 1000 })
    const consoleErrors = collectConsoleErrors(page)
    await page.locator('[data-test=connect]').waitFor({ state: 'visible' })
    if (fakeService) assert.equal((await switchFakeService(page, host.token, true)).fake, true)
    await connectKeyboard(page)
    await declineDialogs(page)
    const entry = page.locator('[data-menu=update]')
    if (!(await entry.evaluate((e) => e.classList.contains('active')))) await entry.click()
    await page.locator('[data-page-component=update]').waitFor({ state: 'visible' })
    assert.ok(await connectBridge(page, host.token))
    const devices = (await bridgeCall(page, 'getDevices')).result
    assert.equal((await bridgeCall(page, 'init', [devices[0].id])).ok, true)
    return { host, page, problems, consoleErrors }
  } catch (e) {
    await host.stop()
    throw e
  }
}

async function call(page, method, params = []) {
  const reply = await bridgeCall(page, method, params, { timeoutMs: 20000 })
  assert.equal(reply.ok, true, `${method}: ${JSON.stringify(reply.error)}`)
  return reply.result
}

async function pickLocal(page, path) {
  await page.locator('[data-test=update-source-local]').click()
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.locator('[data-test=update-local-pick]').click()])
  await chooser.setFiles(path)
}

// Answers a question box by its confirm (primary) or cancel button.
async function answerBox(page, confirm, { timeout = 10000 } = {}) {
  const box = page.locator('.el-message-box')
  await box.waitFor({ state: 'visible', timeout })
  const text = (await box.textContent()).trim()
  await box.locator(`.el-message-box__btns .el-button${confirm ? '.el-button--primary' : ':not(.el-button--primary)'}`).click()
  await box.waitFor({ state: 'hidden' })
  return text
}

// Start, confirm, and wait until the run has ended; resolves with the confirmation's texts and the
// phase it ended in.
async function startAndWait(page, { backupMayFail = true, shot } = {}) {
  await page.locator('[data-test=update-start]').click()
  const dialog = page.locator('.el-dialog', { has: page.locator('[data-test=update-confirm-start]') })
  await dialog.waitFor({ state: 'visible' })
  const summary = {
    model: (await dialog.locator('[data-test=update-confirm-model]').textContent()).trim(),
    version: (await dialog.locator('[data-test=update-confirm-version]').textContent()).trim(),
    size: (await dialog.locator('[data-test=update-confirm-size]').textContent()).trim(),
  }
  if (shot) await page.screenshot({ path: join(shotsDir, shot) })
  await dialog.locator('[data-test=update-confirm-start]').click()
  const status = page.locator('[data-test=update-status]')
  const ended = await page.waitForFunction(() => {
    const phase = document.querySelector('[data-test=update-status]')?.dataset.phase
    if (['done', 'failed', 'written'].includes(phase)) return phase
    return document.querySelector('.el-message-box') ? 'question' : false
  }, null, { timeout: 60000 })
  let phase = await ended.jsonValue()
  if (phase === 'question' && backupMayFail) {
    await answerBox(page, true)
    phase = await (await page.waitForFunction(() => {
      const p = document.querySelector('[data-test=update-status]')?.dataset.phase
      return ['done', 'failed', 'written'].includes(p) ? p : false
    }, null, { timeout: 60000 })).jsonValue()
  }
  return { summary, phase, status: (await status.textContent()).trim() }
}

const KEY = { layer: 0, row: 2, col: 3 }
const REMAPPED = 0x1106

const keycode = async (page) => (await call(page, 'getKeyCode', [KEY])).keycode
const setKey = (page, code) => call(page, 'setKeyCode', [{ ...KEY, keycode: code }])

// The texts of the error toasts shown so far.
const errorToasts = (page) => page.locator('.el-message--error').allTextContents()

async function waitForToast(page, kind, text) {
  await page.locator(`.el-message--${kind}`, { hasText: text }).first().waitFor({ state: 'visible', timeout: 30000 })
}

// The backup files the host keeps under the home's data directory.
function backupFiles(home) {
  return execFileSync('find', [join(home, 'data'), '-type', 'f', '-name', '*.json'], { encoding: 'utf8' }).split('\n').filter(Boolean)
}

describe('update page', { timeout: 300000 }, () => {
  describe('magnetic-wired with the fake service', () => {
    let ctx
    before(async () => { ctx = await openUpdatePage('magnetic-wired', { fakeService: true }) })
    after(async () => {
      await ctx?.page.close()
      await ctx?.host.stop()
    })

    it('marks the update entry, preselects the newer online firmware and marks the older history version', async () => {
      const { page } = ctx
      await page.locator('[data-menu=update] [data-test=update-dot]').waitFor({ state: 'visible', timeout: 15000 })
      await page.locator('[data-test=update-online-size]').waitFor({ state: 'visible' })
      assert.equal(await page.locator('[data-test=update-source-online] input').isChecked(), true)
      await page.locator('[data-test=update-history]').click()
      await page.locator('[data-test=update-history-select]').click()
      await page.locator('.el-select-dropdown__item:visible').nth(2).waitFor()
      const options = (await page.locator('.el-select-dropdown__item:visible').allTextContents()).map((o) => o.trim())
      assert.equal(options.length, 3)
      assert.ok(options[0].startsWith('v1.3.0.0 - 2024-05-20'), options[0])
      // Only the version below the installed 1.2.8.0 carries the downgrade mark.
      const marked = options.filter((o) => o.includes(tr.updateDowngrade))
      assert.deepEqual(marked.map((o) => o.slice(0, 8)), ['v1.2.0.0'])
      await page.locator('.el-select-dropdown__item:visible').last().click()
      await page.locator('[data-test=update-history-downgrade]').waitFor()
      const chooser = page.locator('.el-dialog', { has: page.locator('[data-test=update-history-confirm]') })
      await chooser.locator('.el-button:not(.el-button--primary)').click()
      await chooser.waitFor({ state: 'hidden' })
      // Cancelled: the newer version stays chosen.
      assert.equal((await page.locator('[data-test=update-online-choice] .name').textContent()).trim(), 'v1.3.0.0')
      await page.screenshot({ path: join(shotsDir, 'update-page-online.png'), fullPage: true })
      assert.deepEqual(ctx.consoleErrors, [])
    })

    it('backs up, writes the online firmware, and the offered restore brings back a remapped key', async () => {
      const { page, host } = ctx
      await setKey(page, REMAPPED)
      const run = await startAndWait(page, { shot: 'update-confirm.png' })
      assert.equal(run.phase, 'done', run.status)
      assert.deepEqual(run.summary, { model: 'Virtual HE104', version: 'v1.2.8.0 → v1.3.0.0', size: '64 KB' })
      assert.equal((await call(page, 'getDevicesInfo')).appVersion, '1.3.0.0')
      await page.locator('[data-test=update-current-version]', { hasText: 'v1.3.0.0' }).waitFor()
      await page.locator('[data-menu=update] [data-test=update-dot]').waitFor({ state: 'detached' })
      // The keyboard changes meanwhile; the backup taken before the write holds the remap.
      await setKey(page, 0x04)
      await answerBox(page, true, { timeout: 30000 })
      await waitForToast(page, 'success', tr.updateRestoreSuccess)
      await page.waitForFunction(() => document.querySelectorAll('.el-loading-mask, [data-test=update-busy]').length === 0, null, { timeout: 30000 })
      assert.equal(await keycode(page), REMAPPED)
      const files = backupFiles(host.home)
      assert.equal(files.length, 1)
      assert.match(files[0], /Virtual-HE104_230918000117_\d{8}-\d{6}_update\.json$/)
      assert.ok(readFileSync(files[0], 'utf8').length > 1000)
      assert.equal(await page.locator('[data-test=update-backup]').count(), 1)
      await declineDialogs(page)
      assert.deepEqual(await errorToasts(page), [])
      await page.screenshot({ path: join(shotsDir, 'update-page-done.png'), fullPage: true })
    })

    it('refuses a non-.bin and an empty file before anything is sent', async () => {
      const { page } = ctx
      await pickLocal(page, files.text)
      await waitForToast(page, 'error', tr.updateSelectBin)
      await pickLocal(page, files.empty)
      await waitForToast(page, 'error', tr.updateFileEmpty)
      assert.equal(await page.locator('[data-test=update-local-name]').count(), 0)
      assert.equal(await page.locator('[data-test=update-start]').isDisabled(), true)
    })

    it('a corrupted image fails validation, unlocks with Retry, and Retry with a good file succeeds', async () => {
      const { page } = ctx
      await pickLocal(page, files.corrupted)
      await page.locator('[data-test=update-local-name]', { hasText: 'QV_HE104_broken.bin' }).waitFor()
      const failed = await startAndWait(page)
      assert.equal(failed.phase, 'failed')
      assert.match(failed.status, /Vali Failed/)
      // Left in its boot loader: only this page, Start offered again as Retry.
      const enabled = (await menuItems(page)).filter((i) => !i.disabled).map((i) => i.key)
      assert.deepEqual(enabled, ['update'])
      await page.locator('[data-test=update-retry-hint]').waitFor()
      assert.equal(await page.locator('[data-test=update-start]').isEnabled(), true)
      await page.screenshot({ path: join(shotsDir, 'update-page-failed.png'), fullPage: true })
      await pickLocal(page, files.good)
      const retried = await startAndWait(page)
      assert.equal(retried.phase, 'done', retried.status)
      assert.equal(retried.summary.size, '256 KB')
      assert.equal((await call(page, 'getDevicesInfo')).appVersion, '1.4.0.0')
      await page.waitForFunction(() => [...document.querySelectorAll('[data-menu]')].every((m) => !m.classList.contains('disabled')))
      assert.deepEqual(scriptErrors(ctx.problems), [])
    })
  })

  it('bootloader: the keyboard opens on this page in boot mode and a local image brings it to its application', async () => {
    const { host, page, problems, consoleErrors } = await openUpdatePage('bootloader')
    try {
      assert.deepEqual((await menuItems(page)).filter((i) => !i.disabled).map((i) => i.key), ['update'])
      await page.locator('[data-test=update-boot-mode]').waitFor()
      assert.equal(await page.locator('[data-test=update-restore-factory]').isDisabled(), true)
      assert.equal(await page.locator('[data-test=update-settings]').count(), 0)
      await pickLocal(page, files.good)
      const run = await startAndWait(page)
      assert.equal(run.phase, 'done', run.status)
      assert.equal(run.summary.version, `${tr.updateBootMode} → QV_HE104_v1.4.0.0.bin`)
      const info = await call(page, 'getDevicesInfo')
      assert.deepEqual([info.runModeVersion, info.appVersion], [0, '1.4.0.0'])
      // No configuration to save from a boot loader.
      assert.deepEqual(backupFiles(host.home), [])
      await page.locator('[data-test=update-current-version]', { hasText: 'v1.4.0.0' }).waitFor({ timeout: 30000 })
      assert.deepEqual(scriptErrors(problems), [])
      assert.deepEqual(consoleErrors, [])
    } finally {
      await page.close()
      await host.stop()
    }
  })

  it('tri-mode: sleep times and report rate reach the keyboard; factory reset asks, backs up and clears a remapped key', async () => {
    const { host, page, problems, consoleErrors } = await openUpdatePage('tri-mode')
    try {
      // The previous list closes with a fade; a click meanwhile only ends the fade.
      const listsClosed = () => page.waitForFunction(() => document.querySelectorAll('.el-select-dropdown__item').length === 0
        || [...document.querySelectorAll('.el-select-dropdown')].every((d) => d.closest('.el-popper')?.style.display === 'none'))
      const choose = async (select, label) => {
        await listsClosed()
        await page.locator(`[data-test=${select}]`).click()
        await page.locator('.el-select-dropdown__item:visible', { hasText: new RegExp(`^\\s*${label}\\s*$`) }).click()
        await page.waitForFunction((s) => !document.querySelector(`[data-test=${s}] .is-disabled, [data-test=${s}].is-disabled`), select)
      }
      const original = await keycode(page)
      await page.locator('[data-test=update-shallow-sleep]').waitFor()
      await choose('update-lighting-sleep', tr.sleep_5min)
      await waitForToast(page, 'success', tr.updateSetSleepSuccess)
      assert.equal(await call(page, 'getLightingSleepTime'), 5)
      await choose('update-report-rate', '250Hz')
      assert.equal((await call(page, 'getRateOfReturn')).key, 'R250Hz')
      await choose('update-deep-sleep', tr.sleep_30min)
      await choose('update-shallow-sleep', tr.sleep_20min)
      assert.deepEqual(await call(page, 'getThreeModeSleepTime'), { shallowSleepTime: 20, deepSleepTime: 30 })
      // Deep sleep offers nothing shorter than shallow sleep.
      await listsClosed()
      await page.locator('[data-test=update-deep-sleep]').click()
      const deepList = page.locator('.update-deep-sleep-list')
      await deepList.locator('.el-select-dropdown__item', { hasText: tr.sleep_120min }).waitFor({ state: 'visible' })
      const disabled = await deepList.locator('.el-select-dropdown__item.is-disabled').allTextContents()
      assert.deepEqual(disabled.map((t) => t.trim()), [1, 2, 3, 5, 10, 15].map((m) => tr[`sleep_${m}min`]))
      await page.keyboard.press('Escape')
      await page.screenshot({ path: join(shotsDir, 'update-page-tri-mode.png'), fullPage: true })
      assert.deepEqual(consoleErrors, [])

      await setKey(page, REMAPPED)
      await page.locator('[data-test=update-restore-factory]').click()
      await page.locator('[data-test=update-reset-cancel]').click()
      assert.equal(await keycode(page), REMAPPED)
      await page.locator('[data-test=update-restore-factory]').click()
      assert.equal(await page.locator('[data-test=update-reset-backup] input').isChecked(), true)
      await page.waitForFunction(() => !document.querySelector('.dialog-fade-enter-active'))
      await page.screenshot({ path: join(shotsDir, 'update-reset-dialog.png') })
      await page.locator('[data-test=update-reset-confirm]').click()
      await waitForToast(page, 'success', tr.updateResetSuccess)
      assert.equal(await keycode(page), original)
      assert.equal(backupFiles(host.home).length, 1)
      await page.locator('[data-test=update-backup]').first().waitFor()
      assert.deepEqual(await errorToasts(page), [])
      assert.deepEqual(scriptErrors(problems), [])
    } finally {
      await page.close()
      await host.stop()
    }
  })
})
