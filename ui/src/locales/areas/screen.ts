// Texts of the screen area, in every language. The language modules spread them into their
// catalogues; each language must carry exactly the keys of en_US (checked by the type below).
const en_US = {}

type Texts = Record<keyof typeof en_US, string>

export default {
  en_US,
  ja_JP: {} satisfies Texts,
  'ko-KR': {} satisfies Texts,
  'tr-TR': {} satisfies Texts,
  zh_CN: {} satisfies Texts,
}
