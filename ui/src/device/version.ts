// Protocol version comparison: dotted texts of up to four numbers, missing or non-numeric parts as 0.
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

// The protocol versions that open features.
export const Gates = {
  lightStripLink: '1.0.1.0',
  lightingSleep: '1.0.4.0',
  factoryLayout: '1.0.6.0',
  reportRate: '1.0.7.0',
  lightingAnyArea: '1.0.9.0',
  voice: '1.1.2.0',
  dksExtended: '1.1.3.0',
  macroSpaceInfo: '1.1.4.0',
  gamepad: '1.1.5.0',
  shakeOptimization: '1.2.1.0',
} as const
