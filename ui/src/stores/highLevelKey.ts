// Advanced-key bindings of the keyboard model's keys.
import { defineStore } from 'pinia'
import { useSdk } from '@/device/sdk'
import { emptyAdvancedKeys, type KeyRecord } from '@/model/keys'

// The stored sub-record of one binding, from the reply's mode and data.
export function advancedSubRecord(mode: number, keyValue: number, data: any): [string, unknown] | null {
  switch (mode) {
    case 1:
      return ['dks', { keyValue, type: 'dks', mode, dks: data?.kcs, trps: data?.trps, db: data?.dbs?.[0], db2: data?.dbs?.[1] }]
    case 2:
      return ['mpt', { keyValue, type: 'mpt', mode, dks: data?.kcs, dbs: (data?.dbs ?? []).map((d: number) => d / 1000) }]
    case 3:
      return ['mt', { keyValue, type: 'mt', mode, mt: { delay: data?.time, dksAll: data?.kcs } }]
    case 4:
      return ['tgl', { keyValue, type: 'tgl', mode, tgl: { kc: data?.kcs, delay: data?.time } }]
    case 5:
      return ['end', { keyValue, type: 'end', mode, end: { dks: data?.kcs, delay: data?.delay } }]
    case 6:
      return ['socd', { keyValue, type: 'socd', mode, socdMode: data?.socdMode, socd: data }]
    case 7:
      return ['rs', { keyValue, type: 'rs', mode, rs: data }]
    default:
      return null
  }
}

export const useHighLevelKeyStore = defineStore('highLevelKey', {
  state: () => ({
    running: false,
  }),
  actions: {
    // Reads every present key's binding, one exchange at a time.
    async getHighLevelKeys(layout: KeyRecord[][]) {
      const sdk = useSdk()
      for (const row of layout) {
        for (const key of row) {
          if (key.keyValue === 0) continue
          const reply = await sdk.getHigherKey({ row: key.row, col: key.col })
          const mode = reply?.mode ?? 0
          const sub = advancedSubRecord(mode, key.keyValue, reply?.data)
          if (!sub) continue
          ;(key.advancedKeys as any)[sub[0]] = sub[1]
          key.advancedKeys.advancedType = mode
        }
      }
    },
    // Sets the bindings read with the key model on the keys of `layout`.
    applyBindings(layout: KeyRecord[][], bindings: { row: number; col: number; reply: { mode: number; data?: unknown } | null }[]) {
      for (const { row, col, reply } of bindings) {
        const key = layout[row]?.[col]
        if (!key) continue
        const mode = reply?.mode ?? 0
        const sub = advancedSubRecord(mode, key.keyValue, reply?.data)
        if (!sub) continue
        ;(key.advancedKeys as any)[sub[0]] = sub[1]
        key.advancedKeys.advancedType = mode
      }
    },
    async deleteHighLevelKey(key: KeyRecord) {
      const reply = await useSdk().setHigherKeyNONE({ row: key.row, col: key.col })
      key.advancedKeys = emptyAdvancedKeys()
      return reply
    },
  },
})
