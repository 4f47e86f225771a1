// The page's texts in Simplified Chinese. Every key here is in en.js too
// (the page's tests compare the two); the field names are the card's own.
"use strict";
(globalThis.VELK_PAGE_TEXTS = globalThis.VELK_PAGE_TEXTS || {}).zh = {
  htmlLang: "zh-CN",
  title: "读取身份证件",
  otherLanguage: "English",
  read: "读卡",
  wait: "等待放卡（最长 30 秒）",
  auto: "自动读卡",
  clear: "清除",
  idle: "请将证件放在读卡器上，然后点击“读卡”。",
  fileNotice:
    "此页面是以文件方式打开的（file://），读卡服务不接受这样的页面。" +
    "请通过本机网页服务器打开，例如在此页面所在文件夹中运行 python3 -m http.server 8080，" +
    "然后访问 http://localhost:8080/（并以 --allow-origin http://localhost:8080 启动 velk-serve）。",
  reading: "正在读卡…",
  waiting: "正在等待放卡…",
  cardRead: "已读取证件。",
  cleared: "证件信息已从屏幕上清除。",
  clearsIn: (seconds) => `${seconds} 秒后自动清除`,
  photoAlt: "证件照片",
  checksHeading: "核验",
  checksNote: "核验仅依据证件本身的数据，仅供参考，不会修改证件。",
  details: "技术细节",
  settings: "设置",
  serviceLabel: "服务地址",
  tokenLabel: "访问令牌",
  tokenPlaceholder: "仅当服务以 --token-file 启动时需要",

  kinds: {
    "resident-id": "居民身份证",
    "residence-permit": "港澳台居民居住证",
    "permanent-residence": "外国人永久居留身份证",
    "permanent-residence-v2": "外国人永久居留身份证（第二种版式）",
  },
  // Field names by the record's keys; `layouts` holds the names that one
  // kind of card gives a key differently.
  fields: {
    name: "姓名",
    gender: "性别",
    nation: "民族",
    birth_date: "出生日期",
    address: "住址",
    id_number: "公民身份号码",
    authority: "签发机关",
    validity: "有效期限",
    pass_number: "通行证号码",
    issue_count: "签发次数",
    latin_name: "英文姓名",
    chinese_name: "中文姓名",
    card_number: "证件号码",
    nationality: "国籍",
    card_version: "证件版本号",
    authority_code: "签发机关代码",
    previous_number: "旧证件号码",
  },
  layouts: {
    "permanent-residence-v2": {
      name: "中文姓名",
      block1: "英文姓名",
      field2: "签发机关",
      block2: "有效期限",
      field3: "证件版本号",
      code: "国籍",
      field1: "备用字段 1",
      field4: "备用字段 4",
    },
  },
  genders: { 男: "男", 女: "女" },
  longTerm: "长期",
  dateRange: (from, until) => `${from} 至 ${until}`,

  verdicts: {
    valid: "有效",
    expired: "已过期",
    not_yet_valid: "未生效",
    checks_failed: "核验未通过",
  },
  verdictReasons: {
    validUntil: (date, days) => `有效期至 ${date}，还剩 ${days} 天`,
    longTerm: (from) => `自 ${from} 起长期有效`,
    expired: (date, days) => `已于 ${date} 过期，已过期 ${days} 天`,
    notYetValid: (date, days) => `自 ${date} 起生效，还有 ${days} 天`,
    validityUnknown: "无法识别证件的有效期限",
    moreFailed: (count) => `；另有 ${count} 项核验未通过`,
  },

  checkTitles: {
    number_check: "号码校验位",
    previous_number_check: "旧证件号码校验位",
    birth_date: "出生日期",
    gender: "性别",
    region: "地区代码",
    validity: "有效期",
  },
  // What each check found, as the clerk reads it. Each text is given the
  // name of the card's number field, the kind of card and its validity.
  checks: {
    number_check: {
      ok: ({ number }) => `${number}校验位正确`,
      failed: ({ number }) => `${number}校验位不正确：号码有误，请核实证件`,
    },
    previous_number_check: {
      ok: () => "旧证件号码校验位正确",
      failed: () => "旧证件号码校验位不正确",
    },
    birth_date: {
      ok: ({ kind }) => ({
        "permanent-residence": "出生日期有效",
        "permanent-residence-v2": "证件号码中的出生日期有效",
      })[kind] || "出生日期与证件号码相符",
      failed: () => "出生日期与证件号码不符，或不是有效日期",
    },
    gender: {
      ok: () => "性别与证件号码相符",
      failed: () => "性别与证件号码不符",
    },
    region: {
      ok: () => "号码中的地区代码有效",
      failed: () => "号码中的地区代码无效",
    },
    validity: {
      ok: () => "在有效期内",
      failed: ({ validity }) => ({ expired: "已过期", not_yet_valid: "尚未生效" })[validity] ||
        "有效期限无法识别",
    },
  },
  notApplicable: "不适用",

  failures: {
    no_card: "未检测到证件：请将证件放在读卡器上，然后重试。",
    reader_unavailable: "读卡器不可用：请检查读卡器是否已插好，然后重试。",
    card_removed: "读卡时证件被移开了：请将证件放稳在读卡器上，然后重试。",
    reader_busy: "读卡器正忙于另一次读卡：请稍后重试。",
    unreadable_card: "无法解析证件数据。请重试；如果一直失败，证件可能已损坏。",
    decoder_missing: "读卡服务无法解析照片：照片解码程序未安装。请联系管理员。",
    token_missing: "读卡服务需要访问令牌：请在“设置”中填写。",
    token_wrong: "访问令牌不正确：请在“设置”中检查。",
    not_running: (address) => `读卡服务未运行：请在本机启动 velk-serve（${address}）。`,
    origin_refused: (origin) =>
      `读卡服务正在运行，但不允许此页面（${origin}）使用。请以 --allow-origin ${origin} 启动它。`,
    bad_answer: (status) => `读卡服务的回复无法识别（HTTP ${status}）。`,
    other: (message) => `读卡服务拒绝了请求：${message}。`,
  },
  readerDetail: (step, status, text) => `（${step}：状态 ${status}，${text}）`,

  autoWaiting: "自动读卡：请将证件放在读卡器上。",
  autoConnecting: "自动读卡：正在连接读卡服务…",
  autoReaderGone: "读卡器未连接：请插好读卡器，连接后将自动继续。",
  autoServiceGone: (address) => `读卡服务未运行（${address}）：服务恢复后将自动继续。`,
};
