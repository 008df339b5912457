// Configuration backups kept by the host under the user's data directory (before a firmware
// update, a factory reset or an import). The page hands over the exported text; the host names the
// files, and the page refers to a backup only by the id the host returned.
import { bridge as defaultBridge, type Bridge } from '@/device/bridge'

export interface BackupRecord {
  id: string
  model: string
  serial: string
  reason: string // "update", "reset", "import", ...
  created: string // UTC, ISO 8601
  size: number // bytes of the configuration text
  fileName: string // the name the export suggested
  plain: boolean // the unencrypted variant of the configuration file
}

export interface BackupInput {
  model: string
  serial: string
  reason: string
  fileName: string
  text: string
  plain: boolean
}

export function saveBackup(input: BackupInput, link: Bridge = defaultBridge()): Promise<BackupRecord> {
  return link.call<BackupRecord>('backups.save', [input])
}

/** Newest first. */
export function listBackups(link: Bridge = defaultBridge()): Promise<BackupRecord[]> {
  return link.call<BackupRecord[]>('backups.list', [])
}

export function readBackup(id: string, link: Bridge = defaultBridge()): Promise<{ record: BackupRecord; text: string }> {
  return link.call<{ record: BackupRecord; text: string }>('backups.read', [id])
}

export async function removeBackup(id: string, link: Bridge = defaultBridge()): Promise<void> {
  await link.call<null>('backups.remove', [id])
}
