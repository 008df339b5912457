// Configuration backups kept by the host under the user's data directory: one file per backup,
// listed newest first. The host owns the files; the page only names, lists, reads and removes them.
import { bridge } from '@/device/bridge'

export interface BackupRecord {
  id: string
  model: string
  serial: string
  // Why it was taken: "update" before a firmware write, "reset" before a factory reset.
  reason: string
  created: string // ISO time
  size: number
  fileName: string
  // True when the text is the unencrypted export.
  plain: boolean
}

export interface NewBackup {
  model: string
  serial: string
  reason: string
  fileName: string
  text: string
  plain: boolean
}

export function saveBackup(backup: NewBackup): Promise<BackupRecord> {
  return bridge().call<BackupRecord>('backups.save', [backup])
}

export async function listBackups(): Promise<BackupRecord[]> {
  return (await bridge().call<BackupRecord[] | null>('backups.list')) ?? []
}

export function readBackup(id: string): Promise<{ record: BackupRecord; text: string }> {
  return bridge().call<{ record: BackupRecord; text: string }>('backups.read', [id])
}

export async function removeBackup(id: string): Promise<void> {
  await bridge().call('backups.remove', [id])
}
