#!/usr/bin/python3
"""An RTSP camera for the camera tests, on 127.0.0.1 only.

Serves Matroska files as they are (demuxed, parsed, payloaded; nothing is
encoded) at their own pace, each client from the file's start:
  /NAME         the file NAME.mkv of --media
  /secure/NAME  the same, for the user of --user NAME:PASS only
--drop PERCENT drops that share of the video's RTP packets (seeded), for the
loss tests. Prints "port N" once it listens (on --port, or a free one).
"""

import argparse
import os
import random
import signal
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstPbutils", "1.0")
gi.require_version("GstRtp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstPbutils, GstRtp, GstRtspServer  # noqa: E402

AUDIO_PAY = {
    "audio/x-mulaw": "rtppcmupay",
    "audio/x-alaw": "rtppcmapay",
    "audio/mpeg": "aacparse ! rtpmp4gpay",
}


def probe_caps(path):
    """The media types of the file's streams, in the file's order."""
    info = GstPbutils.Discoverer.new(10 * Gst.SECOND).discover_uri(Gst.filename_to_uri(path))
    return [
        stream.get_caps().get_structure(0).get_name()
        for stream in info.get_stream_list()
        if not isinstance(stream, GstPbutils.DiscovererContainerInfo)
    ]


def launch_line(path):
    parts = [f'( filesrc location="{path}" ! matroskademux name=d']
    pay = 0
    for kind in probe_caps(path):
        if kind in ("video/x-h264", "video/x-h265"):
            codec = "h264" if kind == "video/x-h264" else "h265"
            # The identity hands the packets on one by one (a payloader
            # pushes a fragmented picture as a list), for the drop probe.
            parts.append(
                f"d.video_0 ! queue ! {codec}parse ! rtp{codec}pay pt=96 config-interval=-1 "
                f"! identity name=pay{pay}"
            )
        elif kind in AUDIO_PAY:
            parts.append(f"d.audio_0 ! queue ! {AUDIO_PAY[kind]} name=pay{pay} pt={97 + pay}")
        else:
            continue
        pay += 1
    return " ".join(parts) + " )"


class DroppingFactory(GstRtspServer.RTSPMediaFactory):
    """Drops a share of the video payloader's packets, each client's own, and
    prints "drop MS" for each: the packet's RTP time in ms after the first."""

    def __init__(self, share, seed):
        super().__init__()
        self.share = share
        self.seed = seed
        self.connect("media-configure", self.on_configure)

    def on_configure(self, _factory, media):
        pay = media.get_element().get_by_name("pay0")
        if pay is not None and self.share > 0:
            state = {"random": random.Random(self.seed), "first": None}
            pay.get_static_pad("src").add_probe(Gst.PadProbeType.BUFFER, self.on_packet, state)

    def on_packet(self, _pad, info, state):
        buffer = info.get_buffer()
        ok, rtp = GstRtp.RTPBuffer.map(buffer, Gst.MapFlags.READ)
        if not ok:
            return Gst.PadProbeReturn.OK
        timestamp = rtp.get_timestamp()
        rtp.unmap()
        if state["first"] is None:
            state["first"] = timestamp
            return Gst.PadProbeReturn.OK  # the first key frame's first packet stays
        if state["random"].random() < self.share:
            ms = ((timestamp - state["first"]) & 0xFFFFFFFF) // 90
            print(f"drop {ms}", flush=True)
            return Gst.PadProbeReturn.DROP
        return Gst.PadProbeReturn.OK


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--media", action="append", default=[], help="NAME=FILE.mkv")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--user", default="", help="NAME:PASS for /secure/...")
    parser.add_argument("--drop", type=float, default=0.0, help="percent of video packets")
    args = parser.parse_args()

    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service(str(args.port))
    mounts = server.get_mount_points()

    # Everyone may play the open mounts; only the user the secure ones.
    open_role, secure_role = "anyone", "camera-test"
    auth = GstRtspServer.RTSPAuth()
    anyone = GstRtspServer.RTSPToken()
    anyone.set_string(GstRtspServer.RTSP_TOKEN_MEDIA_FACTORY_ROLE, open_role)
    auth.set_default_token(anyone)
    server.set_auth(auth)
    if args.user:
        name, _, password = args.user.partition(":")
        token = GstRtspServer.RTSPToken()
        token.set_string(GstRtspServer.RTSP_TOKEN_MEDIA_FACTORY_ROLE, secure_role)
        auth.add_basic(GstRtspServer.RTSPAuth.make_basic(name, password), token)

    for number, entry in enumerate(args.media):
        name, _, path = entry.partition("=")
        line = launch_line(os.path.abspath(path))
        for secure in (False, True):
            if secure and not args.user:
                continue
            factory = DroppingFactory(args.drop / 100.0, 1000 + number)
            factory.set_launch(line)
            # Anyone sees a secure mount (else it answers 404); only its
            # user may play it (else 401).
            permissions = GstRtspServer.RTSPPermissions()
            permissions.add_permission_for_role(
                open_role, GstRtspServer.RTSP_PERM_MEDIA_FACTORY_ACCESS, True
            )
            permissions.add_permission_for_role(
                open_role, GstRtspServer.RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, not secure
            )
            for perm in (
                GstRtspServer.RTSP_PERM_MEDIA_FACTORY_ACCESS,
                GstRtspServer.RTSP_PERM_MEDIA_FACTORY_CONSTRUCT,
            ):
                permissions.add_permission_for_role(secure_role, perm, True)
            factory.set_permissions(permissions)
            mounts.add_factory(("/secure/" if secure else "/") + name, factory)

    if server.attach(None) == 0:
        print("cannot listen", flush=True)
        return 1
    print(f"port {server.props.bound_port}", flush=True)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
