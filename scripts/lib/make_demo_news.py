#!/usr/bin/env python3
"""Writes the demo's news folder for `vhtctl publish --news`: three poster pictures
(plain PNG gradients, 462 x 230) and the documents of a few languages; the launcher
shows the English ones in every other language. Usage: make_demo_news.py FOLDER"""
import json
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 462, 230


def png(top, bottom):
    rows = bytearray()
    for y in range(HEIGHT):
        t = y / (HEIGHT - 1)
        colour = bytes(int(a + (b - a) * t) for a, b in zip(top, bottom))
        rows += b"\x00" + colour * WIDTH

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")


POSTERS = {
    "winter.png": ((40, 70, 120), (10, 16, 30)),
    "ashen.png": ((150, 80, 40), (30, 12, 8)),
    "spring.png": ((60, 130, 80), (12, 30, 18)),
}

LINKS = {name: "https://news.varnholt.example/" + name for name in ("winter", "ashen", "spring", "notes")}

NEWS = {
    "en": (["Events", "Updates", "Notices"],
           ["Winter festival opens on the northern coast", "Server maintenance on Thursday",
            "New region: the Ashen Fields", "Balance changes for bows and spears", "Spring patch notes"]),
    "de": (["Events", "Updates", "Hinweise"],
           ["Winterfest an der Nordküste eröffnet", "Serverwartung am Donnerstag", "Neue Region: Ashen Fields",
            "Anpassungen für Bögen und Speere", "Frühlings-Patchnotizen"]),
    "ar": (["الأحداث", "التحديثات", "الإشعارات"],
           ["افتتاح مهرجان الشتاء على الساحل الشمالي", "صيانة الخوادم يوم الخميس", "منطقة جديدة: Ashen Fields",
            "تغييرات التوازن للأقواس والرماح", "ملاحظات تحديث الربيع"]),
    "th": (["กิจกรรม", "อัปเดต", "ประกาศ"],
           ["เทศกาลฤดูหนาวเปิดที่ชายฝั่งทางเหนือ", "ปิดปรับปรุงเซิร์ฟเวอร์วันพฤหัสบดี", "ภูมิภาคใหม่: Ashen Fields",
            "ปรับสมดุลธนูและหอก", "บันทึกแพตช์ฤดูใบไม้ผลิ"]),
    "zh_CN": (["活动", "更新", "公告"],
              ["冬季庆典在北方海岸开幕", "周四服务器维护", "新区域：灰烬原野", "弓与长矛的平衡调整", "春季更新说明"]),
}


def document(categories, titles):
    keys = list(LINKS)
    return {
        "links": LINKS,
        "posters": [{"image": name, "link": name[:-4]} for name in POSTERS],
        "categories": [
            {"name": name,
             "items": [{"title": title, "date": "12-%02d" % (day + 1), "tooltip": title, "link": keys[day % len(keys)]}
                       for day, title in enumerate(titles[i:] + titles[:i])]}
            for i, name in enumerate(categories)
        ],
    }


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, (top, bottom) in POSTERS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(png(top, bottom))
    for language, (categories, titles) in NEWS.items():
        with open(os.path.join(folder, language + ".json"), "w", encoding="utf-8") as f:
            json.dump(document(categories, titles), f, ensure_ascii=False, indent="\t")


if __name__ == "__main__":
    main()
