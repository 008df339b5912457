// Configuration backups kept by the host under the user's data directory.
// Stand-in with the agreed interface until the host's version of this module is merged.
import { bridge } from '@/device/bridge'

export interface BackupRecord {
  id: string
  model: string
  serial: string
  reason: string
  created: string
  size: number
  fileName: string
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

export function listBackups(): Promise<BackupRecord[]> {
  return bridge().call<BackupRecord[]>('backups.list')
}

export function readBackup(id: string): Promise<{ record: BackupRecord; text: string }> {
  return bridge().call<{ record: BackupRecord; text: string }>('backups.read', [id])
}

export function removeBackup(id: string): Promise<void> {
  return bridge().call<void>('backups.remove', [id])
}
