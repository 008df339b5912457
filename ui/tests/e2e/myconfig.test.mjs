// The "My Config" page end to end on a virtual keyboard: renaming a profile, switching by a card,
// exporting the configuration as a download, importing only its key layers after a change, and
// undoing that import from its backup. One host and one browser; the steps build on each other.
// What the keyboard holds is checked through a bridge socket of the test's own.
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import {
  bridgeCall,
  catalogue,
  collectConsoleErrors,
  connectBridge,
  connectKeyboard,
  declineDialogs,
  launchBrowser,
  openPage,
  startHost,
} from './support.mjs'

const shotsDir = process.env.QUORVEX_SCREENSHOTS ?? join(process.env.TMPDIR ?? '/tmp', 'quorvex-screenshots')
const KEY = { layer: 0, row: 2, col: 3 }
const LIGHT = { area: 'Keyboard', config: 'Base' }

let browser
let host
let page
let problems
let consoleErrors
let en
let work

// One operation on the keyboard through the test's own socket; fails the test when refused.
async function keyboard(method, params = []) {
  const reply = await bridgeCall(page, method, params, { timeoutMs: 20000 })
  assert.equal(reply.ok, true, `${method}: ${JSON.stringify(reply.error)}`)
  return reply.result
}

// Waits for a notice with `text` and closes the notices, so that the next wait sees only new ones.
async function notice(text, { type, timeout = 30000 } = {}) {
  const message = page.locator(`.el-message${type ? `--${type}` : ''}`, { hasText: text })
  await message.first().waitFor({ state: 'visible', timeout })
  const shown = (await message.first().innerText()).trim()
  await page.evaluate(() => document.querySelectorAll('.el-message').forEach((m) => m.remove()))
  return shown
}

async function idle() {
  await page.waitForFunction(() => document.querySelectorAll('.el-loading-mask').length === 0, null, { timeout: 30000 })
  await declineDialogs(page)
}

const cardNames = () => page.locator('[data-test=profile-cards] [data-slot] [data-test=profile-name]').allInnerTexts()
const currentSlot = () => page.locator('[data-test=profile-cards] [data-slot].current').getAttribute('data-slot')

before(async () => {
  browser = await launchBrowser()
  en = await catalogue('en_US')
  work = mkdtempSync(join(tmpdir(), 'quorvex-myconfig-'))
  mkdirSync(shotsDir, { recursive: true })
})

after(async () => {
  await host?.stop()
  await browser?.close()
  if (work) rmSync(work, { recursive: true, force: true })
})

describe('My Config page', { timeout: 240000 }, () => {
  it('opens with a card per profile, the current one marked, and no Rename while no profile has a name', async () => {
    host = await startHost(['magnetic-wired'])
    ;({ page, problems } = await openPage(browser, host.url))
    consoleErrors = collectConsoleErrors(page)
    await page.setViewportSize({ width: 1440, height: 900 })
    await connectKeyboard(page, { timeoutMs: 30000 })
    assert.ok(await connectBridge(page, host.token))
    await page.locator('.language-picker').first().hover()
    await page.locator('.el-dropdown-menu__item', { hasText: en.lang }).click()
    await idle()
    await page.locator('[data-menu=config]').click()
    await page.locator('[data-test=config-page]').waitFor({ state: 'visible' })
    assert.deepEqual(await cardNames(), ['Config1', 'Config2', 'Config3', 'Config4'])
    assert.equal(await currentSlot(), 'Config1')
    assert.equal(await page.locator('[data-test=profile-rename]').count(), 0)
    assert.match(await page.locator('[data-test=profile-coming]').innerText(), /Coming Soon~/)
  })

  it('switches by a card with the full load, which reads the names again', async () => {
    // Named on the keyboard since the page read the names.
    await keyboard('setConfigName', [0, 'Work'])
    await page.locator('[data-test=profile-cards] [data-slot=Config3]').click()
    await notice(`${en.messages.configSwitchSuccess}Config3`, { type: 'success' })
    await idle()
    assert.equal(await currentSlot(), 'Config3')
    assert.equal((await keyboard('getConfig')).key, 'Config3')
    assert.equal((await page.locator('[data-test=profile-current]').innerText()).trim(), 'Config3')
    assert.deepEqual(await cardNames(), ['Work', 'Config2', 'Config3', 'Config4'])
    assert.equal(await page.locator('[data-test=profile-rename]').count(), 4)
    await page.screenshot({ path: join(shotsDir, 'myconfig-page.png') })
  })

  it('renames a profile with the filtered name and shows what the keyboard stored', async () => {
    await page.locator('[data-test=profile-cards] [data-slot=Config2] [data-test=profile-rename]').click()
    const input = page.locator('input[data-test=rename-input]')
    await input.waitFor({ state: 'visible' })
    await input.fill('Gam-er_1!')
    assert.equal(await input.inputValue(), 'Gamer1')
    assert.equal(await page.locator('[data-test=rename-counter]').innerText(), '6/10')
    await page.waitForFunction(() => document.querySelectorAll('[class*="-enter-active"]').length === 0)
    await page.screenshot({ path: join(shotsDir, 'myconfig-rename.png') })
    await page.locator('[data-test=rename-confirm]').click()
    await notice(en.messages.configRenameDone, { type: 'success' })
    assert.deepEqual(await cardNames(), ['Work', 'Gamer1', 'Config3', 'Config4'])
    assert.equal(await keyboard('getConfigName', [1]), 'Gamer1')
    assert.equal(await currentSlot(), 'Config3')
  })

  let exported
  let keyBefore
  let lightBefore
  it('exports the configuration as a download named after the model and the date', async () => {
    keyBefore = (await keyboard('getKeyCode', [KEY])).keycode
    lightBefore = await keyboard('getLightingBase', [LIGHT])
    const download = page.waitForEvent('download', { timeout: 60000 })
    await page.locator('[data-test=share-export]').click()
    const file = await download
    const today = new Date()
    const day = `${today.getFullYear()}-${String(today.getMonth() + 1).padStart(2, '0')}-${String(today.getDate()).padStart(2, '0')}`
    assert.equal(file.suggestedFilename(), `keyboard_config_Virtual-HE104_${day}.json`)
    exported = join(work, file.suggestedFilename())
    await file.saveAs(exported)
    const shown = await notice(file.suggestedFilename(), { type: 'success' })
    assert.equal(shown, en.messages.shareExportDone.replace('{name}', file.suggestedFilename()))
    assert.deepEqual(Object.keys(JSON.parse(readFileSync(exported, 'utf8'))), ['data'])
  })

  let keyChanged
  let lightChanged
  it('imports only the key layers of the file after a preview: the key comes back, the lighting stays', async () => {
    keyChanged = keyBefore === 0x04 ? 0x05 : 0x04
    await keyboard('setKeyCode', [{ ...KEY, keycode: keyChanged }])
    lightChanged = lightBefore.luminance === 20 ? 30 : 20
    const { area, ...data } = lightBefore
    await keyboard('setLightingBase', [{ area, config: 'Base', data: { ...data, luminance: lightChanged }, lamp: 'SingleLighting' }])

    // A damaged file is refused before anything is written, and no backup is taken for it.
    const damaged = join(work, 'damaged.json')
    writeFileSync(damaged, JSON.stringify({ data: 'U2FsdGVkX1+damaged' }))
    const refused = page.waitForEvent('filechooser')
    await page.locator('[data-test=share-import]').click()
    await (await refused).setFiles(damaged)
    const reason = await notice(en.messages.shareImportFail, { type: 'error' })
    assert.match(reason, new RegExp(`^${en.messages.shareImportFail}: ${en.messages.configFileParseFailed.replace('{message}', '')}`))
    assert.equal(await page.locator('.el-dialog[data-test=import-preview]').isVisible(), false)
    assert.equal((await keyboard('getKeyCode', [KEY])).keycode, keyChanged)
    assert.equal(await page.locator('[data-backup]').count(), 0)

    const chooser = page.waitForEvent('filechooser')
    await page.locator('[data-test=share-import]').click()
    await (await chooser).setFiles(exported)
    const preview = page.locator('.el-dialog[data-test=import-preview]')
    await preview.waitFor({ state: 'visible' })
    assert.match(await preview.locator('[data-test=preview-keyboard]').innerText(), /^Virtual HE104 \(1CA6:1C18\)$/)
    assert.equal(await preview.locator('[data-test=preview-firmware]').innerText(), '1.2.8.0')
    for (const section of ['performance', 'advancedKeys', 'macros', 'lighting']) {
      const box = preview.locator(`[data-section=${section}]`)
      if (await box.locator('input').isChecked()) await box.click()
    }
    assert.equal(await preview.locator('[data-section=layers] input').isChecked(), true)
    await page.waitForFunction(() => document.querySelectorAll('[class*="-enter-active"]').length === 0)
    await page.screenshot({ path: join(shotsDir, 'myconfig-preview.png') })
    await preview.locator('[data-test=preview-apply]').click()
    await page.locator('[data-test=share-progress]').waitFor({ state: 'visible' })
    await page.screenshot({ path: join(shotsDir, 'myconfig-progress.png') })
    await notice(en.messages.shareImportDone, { type: 'success', timeout: 120000 })
    await idle()

    assert.equal((await keyboard('getKeyCode', [KEY])).keycode, keyBefore)
    assert.equal((await keyboard('getLightingBase', [LIGHT])).luminance, lightChanged)
    assert.equal(await page.locator('[data-backup]').count(), 1)
    await page.screenshot({ path: join(shotsDir, 'myconfig-backups.png') })
  })

  it('undoes the import from its backup after asking', async () => {
    await page.locator('[data-test=backup-undo]').click()
    const question = page.locator('.el-message-box')
    await question.waitFor({ state: 'visible' })
    await question.locator('.el-button--primary').click()
    await notice(en.messages.shareUndoDone.split('{date}')[0], { type: 'success', timeout: 120000 })
    await idle()
    assert.equal((await keyboard('getKeyCode', [KEY])).keycode, keyChanged)
    assert.equal((await keyboard('getLightingBase', [LIGHT])).luminance, lightChanged)
    assert.deepEqual(problems.filter((p) => p.startsWith('script error')), [])
    assert.deepEqual(consoleErrors, [])
  })
})

describe('My Config page in every language', { timeout: 60000 }, () => {
  it('fits its texts in cards, buttons and the backup list', async () => {
    for (const code of ['tr-TR', 'ja_JP', 'ko-KR', 'zh_CN', 'en_US']) {
      const cat = await catalogue(code)
      await page.locator('.language-picker').first().hover()
      await page.locator('.el-dropdown-menu__item', { hasText: cat.lang }).click()
      await page.waitForFunction((text) => document.querySelector('[data-test=share-import]')?.textContent?.trim() === text, cat.messages.shareImport)
      await page.mouse.move(1, 1)
      const clipped = await page.evaluate(() =>
        [...document.querySelectorAll('[data-test=config-page] .el-button, [data-test=config-page] .badge, [data-test=config-page] .more, [data-test=config-page] h2, [data-test=config-page] h3')]
          .filter((e) => e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 1)
          .map((e) => e.textContent.trim()),
      )
      assert.deepEqual(clipped, [], code)
      await page.screenshot({ path: join(shotsDir, `myconfig-${code}.png`) })
    }
  })
})
