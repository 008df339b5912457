// The page's link to the host itself: the device chooser's questions and answers, and whether the
// host is still there.
import { ref } from 'vue'
import { bridge } from '@/device/bridge'
import { useSdk } from '@/device/sdk'

// The host asks the page which keyboard(s) to permit when none is permitted yet.
export interface ChoiceRequest {
  requestId: number
  devices: { index: number; vendorId: number; productId: number; productName: string; usagePage?: number }[]
}

export function onChooseDevice(fn: (request: ChoiceRequest) => void): () => void {
  return useSdk().on('chooseDevice', fn)
}

export function answerChooser(requestId: number, indices: number[]): Promise<void> {
  return bridge()
    .call('chooser.reply', [requestId, indices])
    .then(
      () => undefined,
      (e) => console.error(e),
    )
}

// Set once the link to the host is gone (the host stopped): every control is dead from then on,
// and only a reload after the host is back helps.
export const bridgeLost = ref(false)

export function watchBridge(): () => void {
  return bridge().on('bridgeClosed', () => {
    bridgeLost.value = true
  })
}
