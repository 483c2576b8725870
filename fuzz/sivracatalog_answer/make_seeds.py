#!/usr/bin/env python3
"""Writes the link-exchange answer fuzzer's seed corpus (run once; the seeds are kept in corpus/).

Answers as the catalogue service writes them (do_request for GET and POST with YouTube's
headers, play_audio lists of several formats with and without a playable one, an entry that
breaks the list off), and what else may come back: an HTML error page, a truncated object,
numbers out of range, escapes, duplicated and mistyped members, deep nesting.
"""
import base64
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def fmt(format_id, **extra):
    entry = {"format_note": "medium", "asr": 44100, "filesize": 3456789, "format_id": format_id,
             "tbr": 129.478, "url": "https://rr1---sn.googlevideo.com/videoplayback?itag=" + format_id,
             "ext": "m4a", "acodec": "mp4a.40.2", "container": "m4a_dash", "protocol": "https",
             "format": format_id + " - audio only (medium)",
             "http_headers": {"User-Agent": "Mozilla/5.0", "Accept": "*/*", "Accept-Language": "en-us,en;q=0.5"}}
    entry.update(extra)
    return entry


SEEDS = {
    "do_request_get.json": json.dumps({
        "type": "do_request", "url": "https://www.youtube.com/watch?v=dQw4w9WgXcQ&bpctr=9999999999",
        "body": "", "headers": {"User-Agent": "Mozilla/5.0", "Accept-Language": "en-US,en;q=0.9"},
        "method": "GET", "post_result_to": "http://sivracatalog.ru:81/yt_proxy/result/0a1b2c"}),
    "do_request_post.json": json.dumps({
        "type": "do_request", "url": "https://www.youtube.com/youtubei/v1/player?key=AIza&prettyPrint=false",
        "body": b64url(json.dumps({"context": {"client": {"clientName": "ANDROID", "clientVersion": "19.09.37"}},
                                   "videoId": "dQw4w9WgXcQ"}).encode()),
        "headers": {"Content-Type": "application/json", "X-YouTube-Client-Name": "3", "X-Count": 3,
                    "Cookie": "CONSENT=YES+1"},
        "method": "POST", "post_result_to": "http://sivracatalog.ru:81/yt_proxy/result/0a1b2d"}, indent=2),
    "do_request_missing_method.json": json.dumps({
        "type": "do_request", "url": "https://www.youtube.com/", "body": "", "headers": {},
        "post_result_to": "http://x/"}),
    "do_request_header_injection.json": json.dumps({
        "type": "do_request", "url": "https://www.youtube.com/", "body": "", "method": "GET",
        "headers": {"X-A": "1\r\nHost: evil", "Bad\nName": "v", "": "empty", "Colon:Name": "v", "OK": "ok"},
        "post_result_to": "http://x/"}),
    "play_audio.json": json.dumps({"type": "play_audio", "urls": [
        fmt("251", acodec="opus", ext="webm", container="webm_dash", asr=48000), fmt("140-1"), fmt("140"),
        fmt("140-0-drc")]}),
    "play_audio_no_playable.json": json.dumps({"type": "play_audio", "urls": [fmt("251"), fmt("140-x")]}),
    "play_audio_missing_container.json": json.dumps({"type": "play_audio", "urls": [
        fmt("140"), {k: v for k, v in fmt("140-0").items() if k != "container"}, fmt("251")]}),
    "play_audio_out_of_range.json": '{"type":"play_audio","urls":[{"format_note":"\\u0000x","asr":1e300,'
                                    '"filesize":-99999999999,"tbr":-1e308,"format_id":"../../140",'
                                    '"url":"file:///etc/passwd","ext":"","acodec":"a/b\\\\c","container":"",'
                                    '"protocol":"","format":"","http_headers":{"User-Agent":"\\ud83d\\ude00"}}]}',
    "play_audio_duplicates.json": '{"type":"play_audio","type":"do_request","urls":[{"format_note":"a",'
                                  '"format_note":1,"asr":1,"filesize":2,"tbr":3,"format_id":"140","url":"u",'
                                  '"ext":"e","acodec":"c","container":"k","protocol":"p","format":"f",'
                                  '"http_headers":{"A":"1","A":"2"}}]}',
    "html_error.html": "<html><head><title>502 Bad Gateway</title></head><body><center>"
                       "<h1>502 Bad Gateway</h1></center><hr><center>nginx</center></body></html>\r\n",
    "truncated.json": json.dumps({"type": "play_audio", "urls": [fmt("140")]})[:180],
    "deep.json": "[" * 2000 + "]" * 2000,
    "empty.json": "",
}


def main():
    os.makedirs(CORPUS, exist_ok=True)
    for name, text in SEEDS.items():
        with open(os.path.join(CORPUS, name), "w", encoding="utf-8", newline="") as out:
            out.write(text)


if __name__ == "__main__":
    main()
