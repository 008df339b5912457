// Protocol version comparison: dotted texts of up to four numbers, missing or non-numeric parts as 0.
import catalog from '../../../data/device_catalog.json'
import type { ProtocolVersion } from './types'

function parts(text: string): number[] {
  const pieces = String(text ?? '').split('.')
  return [0, 1, 2, 3].map((i) => {
    const n = Number.parseInt(pieces[i] ?? '', 10)
    return Number.isNaN(n) ? 0 : n
  })
}

// 1 when a is higher, -1 when lower, 0 when equal in all four parts.
export function compareVersion(a: string, b: string): number {
  const x = parts(a)
  const y = parts(b)
  for (let i = 0; i < 4; i++) {
    if (x[i] !== y[i]) return x[i] > y[i] ? 1 : -1
  }
  return 0
}

export function versionText(v: ProtocolVersion): string {
  return [v.mainVersion, v.subVersion, v.hardwareVersion, v.softwareVersion].join('.')
}

export function isVersionAtLeast(v: ProtocolVersion, minimum: string): boolean {
  return compareVersion(versionText(v), minimum) >= 0
}

// The protocol versions that open features, from the device catalogue the core reads too
// (data/device_catalog.json, "versionGates"); a gate missing there fails on loading.
function gate(key: string): string {
  const found = catalog.versionGates.find((g) => g.key === key)
  if (!found) throw new Error(`the device catalogue has no version gate "${key}"`)
  return found.minVersion
}

export const Gates = {
  lightStripLink: gate('doubleLightingLink'),
  lightingSleep: gate('lightingSleep'),
  factoryLayout: gate('factoryLayout'),
  reportRate: gate('reportRate'),
  lightingAnyArea: gate('lightingAreaFollow'),
  voice: gate('voice'),
  dksExtended: gate('dksExtendedKeys'),
  macroSpaceInfo: gate('macroSpaceInfo'),
  gamepad: gate('gamepad'),
  shakeOptimization: gate('shakeOptimization'),
} as const
