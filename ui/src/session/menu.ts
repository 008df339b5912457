// Which menu items the connected keyboard offers.
import { Gates, isVersionAtLeast } from '@/device/version'
import type { ProtocolVersion } from '@/device/types'
import type { MenuItem } from '@/stores/config'

export interface MenuFacts {
  version: ProtocolVersion
  xboxSupported: boolean
  normalSupported: boolean
  hasDisplay: boolean
  trumpetCount: number
}

export function visibleMenu(items: MenuItem[], facts: MenuFacts): MenuItem[] {
  return items.filter((item) => {
    if (item.key === 'handle') {
      return isVersionAtLeast(facts.version, Gates.gamepad) && facts.xboxSupported && facts.normalSupported
    }
    if (item.key === 'screen') return facts.hasDisplay
    if (item.key === 'voice') return isVersionAtLeast(facts.version, Gates.voice) && facts.trumpetCount > 0
    return true
  })
}

// The keys need calibration when a present key's calibration flag is 0.
export function needsCalibration(layout: { keyValue: number; performance: { calibrate: number } }[][]): boolean {
  return layout.some((row) => row.some((key) => key.keyValue > 0 && key.performance.calibrate === 0))
}
