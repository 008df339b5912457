// Per-key travel records, the switch library and the calibration run.
import { defineStore } from 'pinia'
import { useSdk } from '@/device/sdk'
import type { OnlineAxisGroup, OnlineAxisRecord } from '@/device/types'
import { onlineClient } from '@/services/online'
import { useDeviceStore } from './device'
import type { KeyRecord } from '@/model/keys'
import { useKeyboardStore } from './keyboard'

export interface AxisRecord extends OnlineAxisRecord {
  type_name_en?: string
  axisIndex: number
  [key: string]: unknown
}

const renamed: Record<string, string> = {
  '磁玉Gaming': 'Manyetik Yeşim Oyun HE Anahtar',
  '磁玉Pro': 'Manyetik Yeşim Pro HE Anahtar',
  '磁玉Air': 'Manyetik Yeşim Hava HE Anahtar',
}

const copiedFields = [
  'mode', 'normalPress', 'rtFirstTouch', 'rtPress', 'rtRelease', 'pressDeadStroke', 'releaseDeadStroke',
  'axis', 'calibrate', 'axisV2Id', 'axisRangeMax', 'axisCoefficient',
] as const

export interface PerformanceResult {
  row: number
  col: number
  keyValue: number
  [field: string]: number
}

export const usePerformanceStore = defineStore('performance', {
  state: () => ({
    axisList: [] as AxisRecord[],
    allAxisList: [] as OnlineAxisRecord[],
    allAxisListV2: [] as OnlineAxisGroup[],
    isCalibrating: false,
    performanceTab: 'triggerSetting',
    isAxisStatus: 'v1' as 'v1' | 'v2',
  }),
  actions: {
    // Reads the record of every key with a key value, all requests issued together.
    getPerformance(keys: KeyRecord[]): Promise<PerformanceResult[]> {
      return Promise.all(
        keys
          .filter((key) => key.keyValue !== 0)
          .map((key) => this.getPerformanceValue({ row: key.row, col: key.col }, { row: key.row, col: key.col, keyValue: key.keyValue })),
      )
    },
    async getPerformanceValue({ row, col }: { row: number; col: number }, result: PerformanceResult) {
      const reply = await useSdk().getPerformance({ row, col })
      for (const field of copiedFields) result[field] = (reply as any)[field]
      return result
    },
    // Copies the records read with the key model into the keys of `layout`.
    applyPerformance(layout: KeyRecord[][], records: ({ row: number; col: number } & Record<string, unknown>)[]) {
      for (const record of records) {
        const key = layout[record.row]?.[record.col]
        if (!key) continue
        for (const field of copiedFields) (key.performance as any)[field] = record[field]
      }
    },
    setPerformance(record: Record<string, unknown>) {
      return useSdk().setPerformance({ ...record, calibrate: 0 })
    },
    async getAxisVersion() {
      const reply = await useSdk().getAxisList()
      const list = reply.list ?? []
      this.isAxisStatus = list.length > 0 ? 'v1' : 'v2'
      return list
    },
    // Builds the switch library from the keyboard's identifiers and the online service's records.
    async getAxisList() {
      const ids = await this.getAxisVersion()
      if (this.isAxisStatus === 'v1') {
        const all = (await onlineClient().getAxisList()) ?? []
        this.allAxisList = all
        const list: AxisRecord[] = []
        ids.forEach((id, i) => {
          const record = all.find((r: any) => r.axis_id === id)
          if (record) list.push({ ...record, axisIndex: i })
        })
        this.axisList = list
        return list
      }
      const device = useDeviceStore()
      const groups = (await onlineClient().getAxisListV3({
        boardId: device.info?.boardId ?? 0,
        vid: device.device?.vendorId ?? 0,
        pid: device.device?.productId ?? 0,
      })) ?? []
      for (const group of groups) {
        for (const record of group.list ?? []) {
          if (renamed[record.axis_name]) record.axis_name = renamed[record.axis_name]
        }
      }
      this.allAxisListV2 = groups
      const list: AxisRecord[] = []
      for (const group of groups) {
        for (const record of group.list ?? []) {
          if (list.some((r) => r.axis_id === record.axis_id)) continue
          list.push({ ...record, axisIndex: list.length })
        }
      }
      this.axisList = list
      return list
    },
    async calibrationStart() {
      this.isCalibrating = true
      return useSdk().calibrationStart()
    },
    async calibrationEnd() {
      this.isCalibrating = false
      const reply = await useSdk().calibrationEnd()
      for (const row of useKeyboardStore().keyboardLayout) {
        for (const key of row) if (key.performance.calibrate === 2) key.performance.calibrate = 1
      }
      return reply
    },
    setPerformanceTab(tab: string) {
      this.performanceTab = tab
    },
  },
})
