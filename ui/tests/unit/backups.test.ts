import { describe, expect, it } from 'vitest'
import type { Bridge } from '@/device/bridge'
import { listBackups, readBackup, removeBackup, saveBackup } from '@/platform/backups'

// A bridge that records each host call and answers from a table.
function recordingBridge(answers: Record<string, unknown>) {
  const calls: Array<{ method: string; params: unknown }> = []
  const link: Bridge = {
    mode: 'browser',
    call: async <T,>(method: string, params?: unknown) => {
      calls.push({ method, params })
      if (!(method in answers)) throw new Error(`unexpected ${method}`)
      return answers[method] as T
    },
    on: () => () => {},
  }
  return { link, calls }
}

describe('configuration backups', () => {
  it('passes records and ids to the host methods and returns their answers', async () => {
    const record = { id: 'm_s_20261215-120000_update.json', model: 'm', serial: 's', reason: 'update', created: '2026-12-15T12:00:00Z', size: 2, fileName: 'f.json', plain: false }
    const { link, calls } = recordingBridge({
      'backups.save': record,
      'backups.list': [record],
      'backups.read': { record, text: '{}' },
      'backups.remove': null,
    })
    const input = { model: 'm', serial: 's', reason: 'update', fileName: 'f.json', text: '{}', plain: false }
    expect(await saveBackup(input, link)).toEqual(record)
    expect(await listBackups(link)).toEqual([record])
    expect((await readBackup(record.id, link)).text).toBe('{}')
    await removeBackup(record.id, link)
    expect(calls).toEqual([
      { method: 'backups.save', params: [input] },
      { method: 'backups.list', params: [] },
      { method: 'backups.read', params: [record.id] },
      { method: 'backups.remove', params: [record.id] },
    ])
  })

  it('lets a host refusal reach the caller', async () => {
    const { link } = recordingBridge({})
    await expect(readBackup('../x.json', link)).rejects.toThrow('unexpected backups.read')
  })
})
