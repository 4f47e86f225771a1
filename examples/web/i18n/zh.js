// The page's texts in Simplified Chinese. Every key here is in en.js too
// (the page's tests compare the two); the field names are the card's own.
// Nothing here is English: a clerk reads all of it. Commands, options and
// addresses appear only in the technical details.
"use strict";
(() => {
  // A date as the card prints it: 1985年6月14日.
  const day = (iso) => {
    const parts = /^(\d{4})-(\d{2})-(\d{2})$/.exec(iso || "");
    return parts ? `${parts[1]}年${Number(parts[2])}月${Number(parts[3])}日` : iso || "";
  };
  const country = (code) => {
    const names = (globalThis.VELK_COUNTRIES || {})[code];
    return names ? `${names[1]}（${code}）` : code;
  };
  const genderWord = (gender) => ({ male: "男", female: "女" })[gender] || gender;
  const dateField = (field) =>
    ({ birth_date: "出生日期", valid_from: "有效期起始日期", valid_until: "有效期截止日期" })[field] ||
    field;

  (globalThis.VELK_PAGE_TEXTS = globalThis.VELK_PAGE_TEXTS || {}).zh = {
    htmlLang: "zh-CN",
    title: "读取身份证件",
    otherLanguage: "English",
    read: "读卡",
    shortcut: "F2",
    shortcutHint: "快捷键 F2",
    wait: "等待放卡（最长 30 秒）",
    auto: "自动读卡",
    clear: "清除",
    cancel: "取消",
    idle: "请将证件放在读卡器上，然后点击“读卡”。",
    reading: "正在读卡…",
    waiting: (seconds) => `正在等待放卡，还剩 ${seconds} 秒。`,
    cancelled: "已取消读卡。",
    cardRead: "已读取证件。",
    cleared: "证件信息已从屏幕上清除。",
    clearsIn: (seconds) => `${seconds} 秒后自动清除`,
    photoAlt: "证件照片",
    photoEnlarge: "放大照片",
    photoShrink: "缩小照片",
    checksHeading: "核验",
    checksNote: "核验仅依据证件本身的数据，仅供参考，不会修改证件。",
    details: "技术细节",
    datesHeading: "日期（国际标准格式）",
    isoDates: { birth_date: "出生日期", valid_from: "有效期起始日期", valid_until: "有效期截止日期" },
    settings: "设置",
    serviceLabel: "服务地址",
    tokenLabel: "访问令牌",
    tokenPlaceholder: "仅当读卡服务要求时填写",
    simulated: "模拟读卡器：此处读到的不是真实证件，仅供测试和培训。",
    permissionPrompt:
      "第一次读卡时，浏览器会询问是否允许此页面访问本机的设备，请点击“允许”。",
    errorCode: (code) => `错误代码：${code}`,
    // The guide of docs/<docsLanguage>/, and the name of the link to a code's entry.
    docsLanguage: "zh-CN",
    troubleshooting: (code) => `故障排查：${code}`,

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
    date: day,
    country,
    dateRange: (from, until) => `${from} 至 ${until}`,

    verdicts: {
      valid: "有效",
      expiring: "即将到期",
      expired: "已过期",
      not_yet_valid: "未生效",
      checks_failed: "核验未通过",
    },
    verdictReasons: {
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

    // What each check result's code says, with its params: the technical
    // details, the tooltips and the verdict's reason.
    codes: {
      kind_unknown: () => "无法识别证件种类",
      not_applicable: () => "此类证件无此项",
      withheld: () => "本次回复不含相关数据，细节不予显示",
      number_missing: () => "证件上没有号码",
      number_length: ({ length, expected }) => `号码有 ${length} 位，应为 ${expected} 位`,
      number_not_digit: ({ position, character }) =>
        `第 ${position} 位是“${character}”，不是数字`,
      number_not_digit_or_capital: ({ position, character }) =>
        `第 ${position} 位是“${character}”，既不是数字也不是大写字母`,
      check_character_ok: ({ character }) => `校验码为“${character}”，正确`,
      check_character_lowercase_x: () => "校验码是小写“x”，应为大写“X”",
      check_character_mismatch: ({ found, expected }) =>
        `校验码是“${found}”，按号码前 17 位应为“${expected}”`,
      check_digit_ok: ({ digit }) => `校验位为“${digit}”，正确`,
      check_digit_mismatch: ({ found, expected }) =>
        `校验位是“${found}”，按号码应为“${expected}”`,
      no_previous_number: () => "证件上没有旧证件号码",
      number_too_short: () => "号码太短，不含出生日期或性别位",
      date_missing: ({ field }) => `证件上没有${dateField(field)}`,
      date_invalid: ({ field, text }) => `${dateField(field)}“${text}”不是有效日期`,
      number_birth_date_invalid: ({ text }) => `号码中的出生日期“${text}”不是有效日期`,
      birth_date_in_future: ({ date, today }) =>
        `出生日期 ${day(date)} 晚于今天（${day(today)}）`,
      birth_date_ok: ({ date }) => `出生日期 ${day(date)}`,
      birth_date_matches_number: ({ date }) => `出生日期 ${day(date)}，与号码一致`,
      birth_date_from_number: ({ date }) => `出生日期 ${day(date)}，取自证件号码`,
      birth_date_mismatch: ({ in_number: inNumber, on_card: onCard }) =>
        `号码中的出生日期为“${inNumber}”，证件上为“${onCard}”`,
      gender_not_compared: ({ gender }) => `性别“${gender}”未比对`,
      gender_matches: ({ digit, gender }) =>
        `号码第 17 位是 ${digit}（${gender === "male" ? "奇数，男" : "偶数，女"}）`,
      gender_mismatch: ({ digit, number_gender: numberGender, card_gender: cardGender }) =>
        `号码第 17 位是 ${digit}（${genderWord(numberGender)}），证件上为${genderWord(cardGender)}`,
      region_province: ({ code, province }) => `${code} ${province}`,
      region_unknown_province: ({ code }) => `“${code}”不是省级行政区代码`,
      region_hong_kong: ({ code }) => `${code}，香港居民`,
      region_macao: ({ code }) => `${code}，澳门居民`,
      region_taiwan: ({ code }) => `${code}，台湾居民`,
      region_not_permit: ({ prefix }) =>
        `号码以“${prefix}”开头，不是 810000、820000 或 830000`,
      region_not_foreigner: ({ character }) => `号码以“${character}”开头，不是“9”`,
      region_foreigner: ({
        province_code: provinceCode, province, country_numeric: numeric, nationality,
      }) => `${provinceCode} ${province}；${numeric} ${country(nationality)}`,
      nationality_unknown: ({ nationality }) => `国籍代码“${nationality}”无法识别`,
      nationality_mismatch: ({ in_number: inNumber, country_numeric: numeric, nationality }) =>
        `号码第 4 至 6 位是“${inNumber}”，国籍为 ${numeric} ${country(nationality)}`,
      long_term_not_allowed: () => "只有居民身份证的有效期限可以是长期",
      validity_dates_reversed: ({ from, until }) =>
        `起始日期 ${day(from)} 晚于截止日期 ${day(until)}`,
      not_yet_valid: ({ from, days }) => `自 ${day(from)} 起生效，还有 ${days} 天`,
      expired: ({ until, days }) => `已于 ${day(until)} 过期，已过期 ${days} 天`,
      valid: ({ until, days }) => days === 0
        ? `有效期至 ${day(until)}，今天是最后一天`
        : `有效期至 ${day(until)}，还剩 ${days} 天`,
      valid_long_term: ({ from }) => `自 ${day(from)} 起长期有效`,
    },

    // Each failure: one sentence of what to do, and what an administrator
    // needs under the technical details. `detail` is given the service's
    // address, the page's origin, the HTTP status and the reader's step
    // and status.
    failures: {
      no_card: { say: "请把证件放到读卡器上，然后重试。" },
      reader_unavailable: { say: "请插好读卡器，然后重试。" },
      card_removed: { say: "读卡时证件被移开了，请把证件放稳在读卡器上，然后重试。" },
      reader_busy: { say: "读卡器正忙，请稍后重试。" },
      unreadable_card: { say: "无法读出证件数据，请重试；如果一直失败，证件可能已损坏。" },
      decoder_missing: {
        say: "无法显示证件照片，请联系管理员。",
        detail: () => "读卡服务所在的电脑上没有安装照片解码程序库。",
      },
      reader_library_missing: {
        say: "读卡器的程序库未安装，请联系管理员。",
        detail: () => "读卡服务找不到读卡器厂商的程序库，请在本机安装读卡器的驱动程序。",
      },
      token_missing: {
        say: "此页面缺少访问令牌，请联系管理员。",
        detail: () =>
          "读卡服务以 --token-file 启动，要求访问令牌；在页面地址后加 ?settings=1 可打开设置填写。",
      },
      token_wrong: {
        say: "此页面的访问令牌不正确，请联系管理员。",
        detail: () => "访问令牌与读卡服务的不符；在页面地址后加 ?settings=1 可打开设置检查。",
      },
      not_running: {
        say: "读卡服务未运行，请联系管理员。",
        detail: ({ address }) => `在本机启动 velk-serve，地址 ${address}。`,
      },
      origin_refused: {
        say: "此页面未获准使用读卡服务，请联系管理员。",
        detail: ({ origin }) => `以 --allow-origin ${origin} 启动 velk-serve。`,
      },
      local_network_blocked: {
        say: "浏览器阻止了此页面访问读卡服务，请联系管理员。",
        detail: ({ origin }) =>
          `管理员须允许此网站访问本机的读卡服务：在浏览器策略 LocalNetworkAccessAllowedForUrls 中加入 ${origin}。`,
      },
      not_loopback: {
        say: "此页面设置的读卡服务不在本机上，请联系管理员。",
        detail: ({ address }) =>
          `访问令牌只发给本机的读卡服务，而 ${address} 不是本机地址。请把页面 config.json 中的 service ` +
          "改为 http://127.0.0.1:端口。",
      },
      bad_answer: {
        say: "读卡服务的回复无法识别，请联系管理员。",
        detail: ({ address, status }) => `${address} 的回复不是读卡服务的格式（HTTP ${status}）。`,
      },
      file: {
        say: "此页面须通过网页服务器打开，请联系管理员。",
        detail: () =>
          "此页面是以文件方式打开的（file://），读卡服务不接受这样的页面。请在此页面所在文件夹中运行 " +
          "python3 -m http.server 8080，然后访问 http://localhost:8080/" +
          "（并以 --allow-origin http://localhost:8080 启动 velk-serve）。",
      },
      other: {
        say: "读卡服务拒绝了请求，请联系管理员。",
        detail: ({ status }) => `HTTP ${status}`,
      },
    },
    steps: {
      "opening the port": "打开端口",
      "finding the card": "寻找证件",
      "reading the card": "读取证件",
    },
    readerDetail: (step, status) => `读卡器：${step}，状态 ${status}`,

    autoWaiting: "自动读卡：请将证件放在读卡器上。",
    autoConnecting: "自动读卡：正在连接读卡服务…",
    autoReaderGone: "读卡器未连接，请插好读卡器；连接后将自动继续。",
    autoServiceGone: "读卡服务未运行，请联系管理员；服务恢复后将自动继续。",
    // Automatic mode reads a card when it is placed: what to do is to place it again.
    autoFailures: {
      no_card: "没有读到证件，请将证件拿起后重新放上，或按 F2。",
      card_removed: "读卡时证件被移开了，请将证件拿起后重新放上，或按 F2。",
      reader_busy: "读卡器正忙，请将证件拿起后重新放上，或按 F2。",
      unreadable_card: "无法读出证件数据，请将证件拿起后重新放上，或按 F2；如果一直失败，证件可能已损坏。",
    },
    autoRemembered: "此浏览器会记住本页是否自动读卡，不保存任何证件信息。",

    // The card on the reader, as the page follows it in every mode.
    cardLeft: "证件已移开，证件信息已从屏幕上清除。",
    cardLeftKept: "证件已移开，屏幕上的信息仅供参考，不是读卡器上的证件。",
    cardGone: "证件已移开",
    cardPlaced: "读卡器上有证件，请点击“读卡”。",
    stillOnReader: "证件仍在读卡器上，如需再次查看，请点击“读卡”（F2）。",
    stillOnReaderAuto: "证件仍在读卡器上，如需再次查看，请将证件拿起后重新放上，或按 F2。",
  };
})();
