// The user's language and the dark theme end to end: no Chinese outside Chinese on the connect
// page, the device page's header and left column and the device switcher; the second-copy warning
// and the device-switch notice in the chosen language; every Element Plus pop-up dark on the dark
// page; names that fit at the common window sizes. One host with two keyboards for the file.
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync } from 'node:fs'
import { join } from 'node:path'
import {
  answerChooser,
  catalogue,
  launchBrowser,
  openPage,
  startHost,
  trapWindowClose,
  waitForDevicePage,
} from './support.mjs'

// Screenshots land here (kept for a person to look at; the checks below do not read them).
const shotsDir = process.env.QUORVEX_SCREENSHOTS ?? join(process.env.TMPDIR ?? '/tmp', 'quorvex-screenshots')
const LANGUAGES = ['ja_JP', 'tr-TR', 'en_US']

// Chinese, Japanese and Korean script and their punctuation and full-width forms.
const CJK = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Hangul}\u3000-\u303f\uff00-\uffef]/gu

let browser
let host
const cats = {}

before(async () => {
  for (const code of [...LANGUAGES, 'zh_CN']) cats[code] = await catalogue(code)
  browser = await launchBrowser()
  // The second keyboard fills the device switcher with more than one entry.
  host = await startHost(['magnetic-wired', 'voice-haptic'])
})

after(async () => {
  await browser?.close()
  await host?.stop()
})

// The CJK characters of a catalogue's own texts: those may appear in its language.
function ownCharacters(cat) {
  const texts = [cat.lang, ...Object.values(cat.messages), ...Object.values(cat.common)]
  return new Set(texts.join('').match(CJK) ?? [])
}

// CJK characters in `text` that the language's catalogue does not use itself.
function foreignCharacters(text, code) {
  const own = ownCharacters(cats[code])
  return [...new Set(text.match(CJK) ?? [])].filter((c) => !own.has(c))
}

async function chooseLanguage(page, code) {
  await page.locator('.language-picker').first().hover()
  const entry = page.locator('.el-dropdown-menu__item', { hasText: cats[code].lang })
  await entry.waitFor({ state: 'visible' })
  await entry.click()
  await page.waitForFunction((lang) => document.documentElement.lang === lang, code)
  // Leave the picker so that its list closes.
  await page.mouse.move(1, 1)
}

// The text a person sees in the elements matching `selector` (hidden parts excluded).
const visibleText = (page, selector) =>
  page.evaluate((s) => [...document.querySelectorAll(s)].map((e) => e.innerText).join('\n'), selector)

// Relative luminance (0 black … 1 white) of an element's computed background.
function backgroundLuminance(page, selector) {
  return page.locator(selector).first().evaluate((element) => {
    const [r, g, b] = getComputedStyle(element).backgroundColor.match(/[\d.]+/g).map(Number)
    const lin = (c) => {
      const v = c / 255
      return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4
    }
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b)
  })
}
// #333 is about 0.033; Element Plus's light pop-ups are white (1.0).
const DARK = 0.05

// The device select's pop-up (Element Plus gives its inner list the same class).
const DEVICE_LIST = '.el-select__popper.device-switcher-popper'

async function openDeviceSelect(page) {
  await page.locator('[data-test=device-select]').click()
  await page.locator('.device-switcher-popper .el-select-dropdown__item').first().waitFor({ state: 'visible' })
  // Opened for good: its opening transition has ended.
  await page.waitForFunction(() => document.querySelectorAll('[class*="-enter-active"]').length === 0)
}

async function closeDeviceSelect(page) {
  await page.keyboard.press('Escape')
  await page.locator(DEVICE_LIST).waitFor({ state: 'hidden' })
}

describe('texts in the user\'s language and one dark theme', { timeout: 120000 }, () => {
  let page
  let problems

  it('shows no Chinese on the connect page in Japanese, Turkish and English, and a dark device chooser', async () => {
    ;({ page, problems } = await openPage(browser, host.url))
    await page.setViewportSize({ width: 1440, height: 900 })
    for (const code of LANGUAGES) {
      await chooseLanguage(page, code)
      await page.waitForFunction((text) => document.querySelector('.connect h1')?.textContent?.trim() === text, cats[code].messages.connectWelcome)
      const text = await visibleText(page, '.connect-page')
      assert.deepEqual(foreignCharacters(text, code), [], `${code}: ${text}`)
    }
    assert.equal(await backgroundLuminance(page, 'body') < DARK, true)

    // English from here on. The host asks which keyboards to permit: a dark dialog.
    await page.locator('[data-test=connect]').click()
    const chooser = page.locator('.el-dialog', { has: page.locator('[data-test=chooser-confirm]') })
    await chooser.waitFor({ state: 'visible' })
    const dialogLuminance = await backgroundLuminance(page, '.el-dialog')
    assert.ok(dialogLuminance < DARK, `device chooser background luminance ${dialogLuminance}`)
    assert.deepEqual(foreignCharacters(await chooser.innerText(), 'en_US'), [])
    await answerChooser(page, { all: true })
    await waitForDevicePage(page)
  })

  it('shows no Chinese in the device page header, left column and device switcher', async () => {
    for (const code of LANGUAGES) {
      await chooseLanguage(page, code)
      await page.waitForFunction((text) => document.querySelector('.menu-title')?.textContent?.trim() === text, cats[code].messages.menuTitle)
      await openDeviceSelect(page)
      const entries = await page.locator('.device-switcher-popper .el-select-dropdown__item').allInnerTexts()
      assert.equal(entries.at(-1).trim(), cats[code].messages.addDeviceEntry)
      assert.ok(entries.length >= 3, `two keyboards and the add entry: ${entries}`)
      const text = [
        await visibleText(page, '.device-page .header'),
        await visibleText(page, '.device-page .left'),
        await visibleText(page, DEVICE_LIST),
      ].join('\n')
      assert.deepEqual(foreignCharacters(text, code), [], `${code}: ${text}`)
      await closeDeviceSelect(page)
    }
  })

  it('has dark pop-ups: the profile list, the device list, the language list', async () => {
    await chooseLanguage(page, 'en_US')
    mkdirSync(shotsDir, { recursive: true })
    await page.locator('[data-test=profile-current]').click()
    const popover = page.locator('.profile-switcher-popper')
    await popover.waitFor({ state: 'visible' })
    // Opened from the keyboard: a click elsewhere would close the profile list.
    await page.locator('[data-test=device-select] input').focus()
    await page.keyboard.press('ArrowDown')
    await page.locator('.device-switcher-popper .el-select-dropdown__item').first().waitFor({ state: 'visible' })
    assert.equal(await popover.isVisible(), true)
    // Both pop-ups fully shown: their opening transitions have ended.
    await page.waitForFunction(() => document.querySelectorAll('[class*="-enter-active"]').length === 0)
    await page.screenshot({ path: join(shotsDir, 'device-page-popups-1440.png') })

    for (const selector of ['.profile-switcher-popper', DEVICE_LIST, `${DEVICE_LIST} .el-select-dropdown`, '.device-page .left', '.el-select__wrapper']) {
      const luminance = await backgroundLuminance(page, selector)
      assert.ok(luminance < DARK, `${selector} background luminance ${luminance}`)
    }
    await closeDeviceSelect(page)
    await page.keyboard.press('Escape')
    await page.locator('.language-picker').first().hover()
    await page.locator('.el-dropdown-menu__item').first().waitFor({ state: 'visible' })
    const menuLuminance = await backgroundLuminance(page, '.el-dropdown-menu')
    assert.ok(menuLuminance < DARK, `language list background luminance ${menuLuminance}`)
    await page.mouse.move(1, 1)
    // The language list takes the focus when its opening ends; it must be closed before the next
    // test opens the device list, or that focus would close the device list again.
    await page.waitForFunction(() => [...document.querySelectorAll('.el-dropdown-menu')].every((menu) => !menu.checkVisibility()))
  })

  it('switching to the other keyboard says so in English, on a dark notice', async () => {
    await openDeviceSelect(page)
    const current = (await page.locator('[data-test=device-name]').innerText()).replace('⌨', '').trim()
    const other = page.locator('.device-switcher-popper .el-select-dropdown__item:not(.is-disabled)', { hasNotText: current })
      .filter({ hasNotText: cats.en_US.messages.addDeviceEntry })
    await other.first().click()
    const notice = page.locator('.el-message', { hasText: cats.en_US.messages.switchDeviceSuccess })
    await notice.waitFor({ state: 'visible', timeout: 20000 })
    const luminance = await backgroundLuminance(page, '.el-message')
    assert.ok(luminance < DARK, `notice background luminance ${luminance}`)
    await page.waitForFunction(() => document.querySelectorAll('.el-loading-mask').length === 0)
  })

  it('fits the names and keeps text readable at 800 x 600, 1440 x 900 and 1920 x 1080', async () => {
    for (const [width, height, rootPx] of [[800, 600, 12], [1440, 900, 12], [1920, 1080, 16]]) {
      await page.setViewportSize({ width, height })
      await page.waitForFunction((px) => getComputedStyle(document.documentElement).fontSize === `${px}px`, rootPx)
      const fit = await page.evaluate(() => {
        const clipped = (e) => e.scrollWidth > e.clientWidth + 1
        const name = document.querySelector('[data-test=device-name]')
        const select = document.querySelector('[data-test=device-select]')
        const selected = select.querySelector('.el-select__selected-item:not(.is-hidden), .el-select__placeholder')
        return {
          name: name.innerText,
          nameClipped: clipped(name),
          // The select may cut a long name short, provided it names it whole on hovering.
          selectShowsWhole: !clipped(selected) || select.title === name.innerText.replace('⌨', '').trim(),
          clippedMenuItems: [...document.querySelectorAll('[data-menu]')].filter(clipped).map((e) => e.dataset.menu),
          leftWidth: document.querySelector('.device-page .left').getBoundingClientRect().width,
          smallestText: Math.min(...[...document.querySelectorAll('.device-page .left *, .device-page .header *')]
            .filter((e) => e.childNodes.length && [...e.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim()))
            .map((e) => parseFloat(getComputedStyle(e).fontSize))),
        }
      })
      assert.equal(fit.nameClipped, false, `${width}: device name cut off: ${fit.name}`)
      assert.equal(fit.selectShowsWhole, true, `${width}: the select neither shows nor names the product`)
      assert.deepEqual(fit.clippedMenuItems, [], `${width}: menu labels cut off`)
      assert.ok(fit.smallestText >= 10, `${width}: text of ${fit.smallestText}px`)
      assert.ok(fit.leftWidth < width / 2, `${width}: left column ${fit.leftWidth}px`)
      await page.screenshot({ path: join(shotsDir, `device-page-${width}x${height}.png`) })
    }
    assert.deepEqual(problems.filter((p) => p.startsWith('script error')), [])
  })

  it('warns a second copy in the language chosen in the first', async () => {
    // The first page chose English last; a second page shares its page storage.
    const second = await openPage(browser, host.url, { init: trapWindowClose })
    const warning = second.page.locator('.el-message', { hasText: cats.en_US.messages.secondCopyWarning })
    await warning.waitFor({ state: 'visible', timeout: 10000 })
    assert.deepEqual(foreignCharacters(await warning.innerText(), 'en_US'), [])
    assert.ok(await backgroundLuminance(second.page, '.el-message') < DARK)
    await second.page.close()
    await page.close()
  })
})
