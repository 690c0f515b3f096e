#!/usr/bin/env bash
# Writes the legacy-encoded sample texts under encoding/ with glibc's iconv, a converter
# independent of ours, so the decoder tests check against bytes we did not produce ourselves.
# Each sample is one paragraph per line; <name>.utf8.txt holds the expected text.
# The texts avoid the few characters whose mappings differ between these code pages and the
# Encoding Standard (wave dash, minus sign, and the like). Re-run only when changing the texts.
set -euo pipefail
cd "$(dirname "$0")/encoding"

cat > ja.utf8.txt <<'TEXT'
吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。
何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。
「おはようございます、先輩！今日は一緒に図書館へ行きませんか？」
彼女は少し驚いた顔をして、それから静かに笑った。「うん、行こう。」
TEXT

cat > ko.utf8.txt <<'TEXT'
대한민국은 민주공화국이다. 대한민국의 주권은 국민에게 있고, 모든 권력은 국민으로부터 나온다.
오늘은 날씨가 정말 좋네요. 우리 같이 공원에 산책하러 갈까요?
그녀는 조금 놀란 얼굴을 하더니 조용히 웃었다. 그래, 가자.
선배님, 안녕하세요! 오늘도 도서관에 가실 건가요?
TEXT

cat > zh.utf8.txt <<'TEXT'
今天天气很好，我们一起去公园散步吧。
她有点吃惊地看着我，然后安静地笑了：“好啊，我们走吧。”
学长，早上好！今天也要去图书馆学习吗？
这个故事发生在一个遥远的小镇上，那里的人们每天都过着平静的生活。
TEXT

cat > ru.utf8.txt <<'TEXT'
Все счастливые семьи похожи друг на друга, каждая несчастливая семья несчастлива по-своему.
Сегодня хорошая погода. Давайте вместе пойдём гулять в парк?
Она немного удивилась, а потом тихо улыбнулась: «Хорошо, пойдём».
Доброе утро! Ты сегодня тоже идёшь в библиотеку?
TEXT

iconv -f UTF-8 -t CP932 ja.utf8.txt > ja.cp932.txt
iconv -f UTF-8 -t CP949 ko.utf8.txt > ko.cp949.txt
iconv -f UTF-8 -t GB18030 zh.utf8.txt > zh.gb18030.txt
iconv -f UTF-8 -t CP1251 ru.utf8.txt > ru.cp1251.txt

# Single characters in GB18030's four-byte form (a BMP one from the ranges, and an emoji).
printf '\xc2\xa9\xf0\x9f\x98\x80' | iconv -f UTF-8 -t GB18030 > fourbyte.gb18030.bin
