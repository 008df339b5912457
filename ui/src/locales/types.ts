// Shape of one language module of the message catalogue.
export interface LocaleModule {
  /** The language's own name, shown in the language picker. */
  lang: string
  /** Flat map from message key to text; texts may hold named placeholders such as {n}. */
  messages: Record<string, string>
  /** Texts of the dialog buttons. */
  common: { confirm: string; cancel: string }
}

/** Named parameters that fill the {name} placeholders of a text. */
export type MessageParams = Record<string, string | number>
