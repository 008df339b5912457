// Key texts in the user's language: the tooltip of a code and the label of a combination.
import { i18n, catalogueFor, t } from '@/i18n'
import type { LocaleCode } from '@/locales'
import { combinationLabel, isCombination, tooltipText } from '@/model/keycodes'

// The current language's own tooltip for a code; another language's text does not stand in,
// since the catalogue's description comes next.
function ownTip(code: number): string | undefined {
  const locale = i18n.global.locale.value as LocaleCode
  const path = `keyTip_${code}`
  const text = (catalogueFor(locale)?.messages as Record<string, unknown> | undefined)?.[path]
  return typeof text === 'string' && text !== path ? text : undefined
}

export function keyTooltip(code: number): string {
  return tooltipText(code, ownTip)
}

export function comboLabel(code: number): string {
  return combinationLabel(code, (usage) => t('combineKeyCode', { n: usage }))
}

// The custom key page adds the combination's keys to the tooltip.
export function keyTooltipWithCombination(code: number): string {
  const tip = keyTooltip(code)
  if (!isCombination(code)) return tip
  const label = comboLabel(code)
  return tip ? `${tip} (${label})` : label
}
