#!/usr/bin/env python3
"""Generates the repeated parts of the product skin's main window.

Writes, below KorvelPralin_skin2_Vantrel/:
  xml/main.xml                        the main layout (design size 1536 x 760)
  xml/channel_settings_6in_mixer.xml  the 16 output strips, built into "channel_settings"
  xml/*_menu.xml                      the seven pop-up menus
  *.png                               the main window's own pictures, drawn at twice their
                                      skin size so they stay sharp up to DPI 192
  lan/lan_*.xml                       the main window's block of language texts, between
                                      the "main window" markers (the rest of each file is
                                      left as it is)

Run it after changing anything here:  python3 skin/gen_main_skin.py
The generated files are committed; the build packs them as they are.

Conventions: every indexed control carries its index as decimal text in its user data
(channels, pairs and bands from 0, speaker positions from 1 to 28, auto-save slots 0-9).
Colours are the tokens of the visual language (see TOKENS).
"""
import math
import os
import struct
import zlib
from xml.sax.saxutils import quoteattr

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "KorvelPralin_skin2_Vantrel")

# ---- design tokens -------------------------------------------------------------------
T = {
    "bg": "#FF101418", "surface": "#FF171C22", "raised": "#FF1E252D", "hover": "#FF242B33",
    "pressed": "#FF2E3640", "rule": "#FF2A323B", "outline": "#FF66727F", "text": "#FFE6E9ED",
    "text2": "#FFA7B0BA", "off": "#FF5C6670", "accent": "#FFE0A040", "accent_hot": "#FFEAB45E",
    "accent_dim": "#FF6E5226", "danger": "#FFE0604F", "ok": "#FF5DBB7E", "plot": "#FF0B0E11",
    "grid": "#FF1F262E", "zero": "#FF3A4552",
}
CURVE_COLOURS = ["#FF939A", "#EFA666", "#B4BC61", "#62CA8F", "#00CDD3", "#00C4FF", "#A3B0FF", "#F398DC",
                 "#D67F65", "#AF934A", "#74A25D", "#07A991", "#00A7C7", "#509BE0", "#AD86CD", "#D9789A"]

OUT_CHANNELS = 16
BANDS = 31
INPUTS = 12
SPEAKERS = 28
AUTOSAVE_SLOTS = 10

# Fonts of the main layout (skin pixels): 0 body 13 (default), 1 title 16 bold, 2 caption
# glyphs 18, 3 small 12, 4 strong 13 bold.
FONTS = [(0, 13, False, True), (1, 16, True, False), (2, 18, False, False), (3, 12, False, False),
         (4, 13, True, False)]


def attrs(**kw):
    out = []
    for k, v in kw.items():
        if v is None:
            continue
        k = k.rstrip("_")
        if isinstance(v, bool):
            v = "true" if v else "false"
        out.append("%s=%s" % (k, quoteattr(str(v))))
    return " ".join(out)


def el(tag, children=None, **kw):
    a = attrs(**kw)
    head = "<%s%s" % (tag, (" " + a) if a else "")
    if not children:
        return [head + "/>"]
    lines = [head + ">"]
    for c in children:
        lines += ["  " + x for x in c]
    lines.append("</%s>" % tag)
    return lines


# ---- control looks -------------------------------------------------------------------
def button_look(primary=False):
    if primary:
        return dict(bkcolor=T["accent"], hotbkcolor=T["accent_hot"], pushedbkcolor="#FFC98C30",
                    textcolor=T["bg"], hottextcolor=T["bg"], pushedtextcolor=T["bg"],
                    focusbordercolor=T["text"], bordersize=1, bordercolor=T["accent"])
    return dict(bkcolor=T["raised"], hotbkcolor=T["hover"], pushedbkcolor=T["pressed"],
                textcolor=T["text"], hottextcolor=T["text"], pushedtextcolor=T["text"],
                disabledtextcolor=T["off"], bordersize=1, bordercolor=T["outline"],
                focusbordercolor=T["accent"], align="center", valign="vcenter")


def sbutton_look(selected_fill=None, selected_text=None):
    d = button_look()
    d.update(selectedbkcolor=selected_fill or T["accent"], selectedtextcolor=selected_text or T["bg"],
             selectedhottextcolor=selected_text or T["bg"])
    return d


def option_look(selected_fill=None, selected_text=None):
    d = button_look()
    d.update(selectedbkcolor=selected_fill or T["accent"], selectedtextcolor=selected_text or T["bg"])
    return d


def edit_look(font=None, width=None, height=24, align="right"):
    return dict(width=width, height=height, font=font, bkcolor=T["raised"], bordersize=1,
                bordercolor=T["outline"], focusbordercolor=T["accent"], textcolor=T["text"],
                disabledtextcolor=T["off"], nativebkcolor=T["raised"], selbkcolor=T["accent"],
                seltextcolor=T["bg"], textpadding="4,0,4,0", align=align, valign="vcenter")


def combo_look(width, height=24, font=None):
    return dict(width=width, height=height, font=font, bkcolor=T["raised"], bordersize=1,
                bordercolor=T["outline"], focusbordercolor=T["accent"], textcolor=T["text"],
                disabledtextcolor=T["off"], textpadding="6,0,18,0", valign="vcenter",
                normalimage="file='combo_arrow.png' dest='%d,%d,%d,%d'" % (width - 16, height // 2 - 4,
                                                                          width - 6, height // 2 + 4),
                itembkcolor=T["raised"], itemhotbkcolor=T["hover"], itemselectedbkcolor=T["pressed"],
                itemtextcolor=T["text"], itemhottextcolor=T["text"], itemselectedtextcolor=T["accent"],
                itemdisabledtextcolor=T["off"], itemtextpadding="6,0,6,0", itemfont=font)


def slider_look(horizontal=True):
    return dict(hor=horizontal, bkimage="file='track_h.png'" if horizontal
                else "file='track_v.png'",
                forecolor="#00000000", thumbsize="12,16" if horizontal else "16,12",
                thumbimage="thumb.png", thumbhotimage="thumb_hot.png", thumbpushedimage="thumb_hot.png",
                sendmove=True)


def label(name, text, width=None, height=None, font=None, colour=None, align="left", **kw):
    return el("Label", name=name, text=text, width=width, height=height, font=font,
              textcolor=colour or T["text2"], align=align, valign="vcenter", **kw)


def spacer(width=None, height=None):
    return el("Control", width=width, height=height)


def rule_h():
    return el("Control", height=1, bkcolor=T["rule"])


def rule_v(height=None):
    return el("Control", width=1, height=height, bkcolor=T["rule"])


# ---- main layout ---------------------------------------------------------------------
SOURCES = ["opt", "coax", "bt", "aux", "low", "hi", "dmp", "udp", "scp", "a2b"]


def title_bar():
    items = [
        el("Control", name="title_accent", width=4, height=24, padding="0,16,14,0", bkcolor=T["accent"]),
        el("Label", name="title_text", text="DSP audio", font=1, textcolor=T["text"], width=170,
           align="left", valign="vcenter"),
        el("Combo", name="btn_devices", tooltip="${tip_devices}", padding="0,14,8,0",
           **combo_look(232, 28)),
        el("Edit", name="edit_device_name", float_=True, pos="218,14,450,42", visible=False,
           maxchar=15, tooltip="${tip_device_name}", **edit_look(align="left", height=28)),
        el("SButton", name="btnConnect", text="${btn_disconnected}", width=150, height=28,
           padding="0,14,0,0", tooltip="${tip_connect}",
           **sbutton_look(selected_fill=T["ok"], selected_text=T["bg"])),
        spacer(),
        el("SButton", name="login_status_btn", text="${auth_not_logged}", width=150, height=28,
           padding="0,14,8,0", tooltip="${tip_login}", font=3,
           **dict(sbutton_look(selected_fill=T["raised"], selected_text=T["text"]), selectedhottextcolor=T["text"])),
        el("Button", name="btn_debug", text="${btn_debug}", width=96, height=28, padding="0,14,8,0",
           visible=False, **button_look()),
        el("Button", name="btn_scene", text="${btn_scene}", width=112, height=28, padding="0,14,8,0",
           tooltip="${tip_scene}", **button_look()),
        el("Button", name="btn_option", text="${btn_option}", width=112, height=28, padding="0,14,16,0",
           tooltip="${tip_option}", **button_look()),
        el("Button", name="minbtn", width=56, height=56, text="\u2014", font=2, align="center",
           valign="vcenter", tooltip="${minimize}", textcolor=T["text2"], hottextcolor=T["text"],
           pushedtextcolor=T["text"], hotbkcolor=T["hover"], pushedbkcolor=T["pressed"]),
        el("Button", name="closebtn", width=56, height=56, text="\u00D7", font=2, align="center",
           valign="vcenter", tooltip="${close}", textcolor=T["text2"], hottextcolor="#FFFFFFFF",
           pushedtextcolor="#FFFFFFFF", hotbkcolor="#FFB03A2E", pushedbkcolor="#FF8C2E24"),
    ]
    return el("HorizontalLayout", items, name="title_bar", height=56, bkcolor=T["surface"], inset="20,0,0,0")


def source_combo():
    items = [el("ListLabelElement", name="source_" + s, text="${source_%s}" % s, userdata=i, height=26)
             for i, s in enumerate(SOURCES)]
    return el("Combo", items, name="btn_input_source", tooltip="${tip_input_source}", **combo_look(150))


def toolbar():
    items = [
        source_combo(),
        spacer(8),
        el("Button", name="btn_source", text="${source_opt}", width=150, height=24,
           tooltip="${tip_source}", normalimage="file='menu_arrow.png' dest='134,8,144,16'",
           textpadding="8,0,20,0", **dict(button_look(), align="left")),
        spacer(8),
        el("Button", name="btn_advance", text="${btn_advance}", width=128, height=24,
           tooltip="${tip_advance}", **button_look()),
        spacer(8),
        el("Option", name="btn_auto_on", text="DSP ON", width=88, height=24, visible=False, **option_look()),
        el("Option", name="option_noise", text="${noise_open}", width=112, height=24, visible=False,
           **option_look()),
        el("Button", name="btn_irc", text="${btn_irc}", width=112, height=24, visible=False, **button_look()),
        el("Button", name="btn_costom_eq", text="${btn_custom_eq}", width=112, height=24, visible=False,
           **button_look()),
        el("Button", name="btn_compressor", text="${btn_compressor}", width=112, height=24, visible=False,
           **button_look()),
        spacer(16),
        rule_v(24),
        spacer(16),
        label("label_main_volume", "${main_volume}", width=112, height=24),
        el("Slider", name="slider_main_volume", width=130, height=24, min=-60, max=6, value=0, step=1,
           tooltip="${tip_main_volume}", **slider_look()),
        spacer(8),
        el("Edit", name="edit_main_volume", text="0dB", tooltip="${tip_main_volume}", **edit_look(width=72)),
        spacer(8),
        el("Option", name="main_mute", text="${mute}", width=80, height=24, tooltip="${tip_main_mute}",
           **option_look(selected_fill=T["danger"], selected_text=T["bg"])),
        spacer(16),
        rule_v(24),
        spacer(16),
        label("label_acc", "${acc_delay}", width=120, height=24),
        el("Slider", name="slider_acc", width=100, height=24, min=0, max=255, value=0, step=1,
           tooltip="${tip_acc}", **slider_look()),
        spacer(8),
        el("Edit", name="edit_acc", text="0", tooltip="${tip_acc}", **edit_look(width=72)),
        spacer(),
        el("VerticalLayout", [
            el("SButton", name="ch_select_0", text="${ch_page_0}", width=112, selected=True,
               tooltip="${tip_ch_page}", **sbutton_look(selected_fill=T["raised"], selected_text=T["accent"])),
            el("HorizontalLayout", [
                el("Control", name="ch_show_hl_0", height=2, bkcolor=T["accent"])], height=2),
        ], width=112, height=24),
        spacer(8),
        el("VerticalLayout", [
            el("SButton", name="ch_select_1", text="${ch_page_1}", width=112,
               tooltip="${tip_ch_page}", **sbutton_look(selected_fill=T["raised"], selected_text=T["accent"])),
            el("HorizontalLayout", [
                el("Control", name="ch_show_hl_1", height=2, bkcolor=T["accent"], visible=False)], height=2),
        ], width=112, height=24),
    ]
    # The page buttons take what their bar leaves, so the two stay inside 24 at every DPI.
    return el("HorizontalLayout", items, name="toolbar", height=24)


# The curve maps 20 Hz..20 kHz on a log scale across its width and +12..-18 dB down its
# height (0 dB at 12/30); the axis numbers sit beside the plot, never on it.
AXIS_W, AXIS_H = 34, 18
GAIN_TOP, GAIN_SPAN = 12, 30
AXIS_GAINS = [10, 5, 0, -5, -10, -15]
# Thirty equal cells span the three decades: 2.5x steps take four cells and 2x steps three
# (log 2.5 / log 2 = 1.32, taken as 4/3), so each number starts within 0.1 % of the width
# from its grid line at any window width. Cell index -> text; 20 kHz ends the last cell.
FREQ_CELLS = 30
AXIS_FREQS = {0: "20", 4: "50", 7: "100", 10: "200", 14: "500", 17: "1k", 20: "2k", 24: "5k", 27: "10k"}


def gain_axis():
    plot_h = CAR_H - AXIS_H
    items = []
    for i, g in enumerate(AXIS_GAINS):
        y = round((GAIN_TOP - g) * plot_h / GAIN_SPAN)
        items.append(label("eq_axis_gain_%d" % i, "%+d" % g if g else "0", font=3, align="right",
                           float_=True, pos="0,%d,%d,%d" % (y - 7, AXIS_W - 4, y + 7)))
    return el("Container", items, name="eq_axis_gain", width=AXIS_W)


def freq_axis():
    cells = []
    for i in range(FREQ_CELLS):
        if i in AXIS_FREQS:
            cells.append(label("eq_axis_freq_%d" % i, AXIS_FREQS[i], font=3, textpadding="3,0,0,0"))
        elif i == FREQ_CELLS - 1:
            cells.append(label("eq_axis_freq_%d" % i, "20k", font=3, align="right", textpadding="0,0,3,0"))
        else:
            cells.append(spacer())
    return el("HorizontalLayout", cells, name="eq_axis_freq", height=AXIS_H)


def graph():
    colours = " ".join("#FF" + c[1:] for c in CURVE_COLOURS)
    return el("Curve", name="equalizer", bkcolor=T["plot"], gridcolor=T["grid"], zerocolor=T["zero"], bordersize=1, bordercolor=T["rule"],
              textcolor=T["text2"], selecttextcolor=T["accent"], disabledtextcolor=T["off"], font=3,
              bypassfont=4, curvecolor=colours, userdata="-1")


# Speaker positions in the car panel (x, y in skin units; the side decides the order of
# dot and box so the dot sits towards the car).
def speaker_positions():
    rows = 20
    left_x, mid_x, right_x = 0, 90, 180
    pos = {}
    front_left = ["front_left_high", "front_left_mid", "front_left_low", "front_left_midhigh",
                  "front_left_midlow", "front_left_all"]
    # Speaker types 1..28 in catalogue order.
    types = ["front_left_high", "front_left_mid", "front_left_low", "front_left_midhigh", "front_left_midlow",
             "front_left_all",
             "front_right_high", "front_right_mid", "front_right_low", "front_right_midhigh", "front_right_midlow",
             "front_right_all",
             "rear_left_high", "rear_left_low", "rear_left_all",
             "rear_right_high", "rear_right_low", "rear_right_all",
             "center_high", "center_low", "center_all",
             "sub_left", "sub_right", "sub_low",
             "rear_left_mid", "rear_right_mid", "front_center_all", "rear_center_all"]
    for i, n in enumerate(front_left):
        pos[n] = (left_x, 4 + i * rows, "left")
        pos[n.replace("left", "right")] = (right_x, 4 + i * rows, "right")
    for i, n in enumerate(["rear_left_high", "rear_left_mid", "rear_left_low", "rear_left_all"]):
        pos[n] = (left_x, 128 + i * rows, "left")
        pos[n.replace("left", "right")] = (right_x, 128 + i * rows, "right")
    for i, n in enumerate(["front_center_all", "center_high", "center_low", "center_all"]):
        pos[n] = (mid_x, 4 + i * rows, "mid")
    for i, n in enumerate(["rear_center_all", "sub_left", "sub_right", "sub_low"]):
        pos[n] = (mid_x, 128 + i * rows, "mid")
    return [(p + 1,) + pos[n] for p, n in enumerate(types)]


CAR_W, CAR_H = 256, 214


def car_panel():
    items = []
    for p, x, y, side in speaker_positions():
        dot = el("SButton", name="speaker_%d" % p, userdata=p, width=16, height=16, padding="0,1,0,0",
                 normalimage="speaker.png", hotimage="speaker_hot.png", selectedimage="speaker_sel.png",
                 selectedhotimage="speaker_sel.png", visible=False, tooltip="${tip_speaker}")
        box = el("Edit", name="spk_delay_%d" % p, userdata=p, text="0.000", visible=False,
                 tooltip="${tip_spk_delay}", **edit_look(font=3, width=56, height=18))
        kids = [box, spacer(4), dot] if side == "left" else [dot, spacer(4), box]
        items.append(el("HorizontalLayout", kids, name="spk_con_%d" % p, userdata=p, float_=True,
                        pos="%d,%d,%d,%d" % (x, y, x + 76, y + 18), visible=False))
    return el("Container", items, name="car_panel", width=CAR_W, height=CAR_H,
              bkimage="file='car.png' dest='%d,%d,%d,%d'" % ((CAR_W - 100) // 2, 7, (CAR_W + 100) // 2, 207))


def filter_row(kind):
    types = [el("ListLabelElement", name="%s_type_item_0" % kind, text="", userdata=0, visible=False,
                height=24)]
    for i, key in enumerate(["butterworth", "linkwitz", "bessel", "fixed", "undamped"], start=1):
        types.append(el("ListLabelElement", name="%s_type_item_%d" % (kind, i), text="${filter_%s}" % key,
                        userdata=i, height=24))
    slopes = [el("ListLabelElement", name="%s_slop_item_%d" % (kind, n),
                 text="${slope_off}" if n == 0 else "%d dB" % (6 * n), userdata=n, height=24)
              for n in range(9)]
    return el("HorizontalLayout", [
        label("label_%s" % kind, "${%s_label}" % kind, width=44, height=24),
        el("Combo", types, name="%s_type" % kind, tooltip="${tip_filter_type}", **combo_look(116, font=3)),
        spacer(6),
        el("Combo", slopes, name="%s_slop" % kind, tooltip="${tip_filter_slope}", **combo_look(80, font=3)),
        spacer(6),
        el("Edit", name="%s_freq" % kind, text="20Hz", tooltip="${tip_filter_freq}", **edit_look(width=80)),
    ], height=24)


def channel_panel():
    units = [el("ListLabelElement", name="unit_item_%d" % i, text="${unit_%s}" % u, userdata=i, height=24)
             for i, u in enumerate(["ms", "cm", "in"])]
    eq_types = [el("ListLabelElement", name="eq_type_item_%d" % i, text="${eq_type_%s}" % t, userdata=i,
                   height=24) for i, t in enumerate(["peaking", "allpass"])]
    rows = [
        el("HorizontalLayout", [
            el("Label", name="label_channel_name", text="CH1", font=4, textcolor=T["accent"], width=64,
               valign="vcenter"),
            spacer(),
            el("Option", name="phaseCurveBtn", text="${phase_curve}", width=112, height=24,
               tooltip="${tip_phase_curve}", **option_look()),
        ], height=24),
        filter_row("hp"),
        filter_row("lp"),
        el("HorizontalLayout", [
            label("label_eq_type", "${eq_type}", width=44, height=24),
            el("Combo", eq_types, name="comb_eq_type", tooltip="${tip_eq_type}", **combo_look(116, font=3)),
            spacer(6),
            el("SButton", name="btn_arg_eq", text="${geq_mode}", width=166, height=24, tooltip="${tip_eq_mode}",
               **sbutton_look(selected_fill=T["raised"], selected_text=T["accent"])),
        ], height=24),
        el("HorizontalLayout", [
            # Selected while the EQ is active (the button then offers to bypass it): a plain
            # action button, no alarm colour for the normal state; the graph shows a bypass.
            el("SButton", name="btn_bypass", text="${bypass_eq}", width=160, height=24, tooltip="${tip_bypass}",
               **sbutton_look(selected_fill=T["raised"], selected_text=T["text"])),
            spacer(6),
            el("Button", name="btn_reset_eq", text="${btn_reset_eq}", width=166, height=24,
               tooltip="${tip_reset_eq}", **button_look()),
        ], height=24),
        el("HorizontalLayout", [
            el("SButton", name="btn_lock_output", text="${btn_lock_output}", width=104, height=24,
               tooltip="${tip_lock_output}", **sbutton_look()),
            spacer(6),
            el("SButton", name="btn_link_output", text="${btn_link_output}", width=104, height=24,
               tooltip="${tip_link_output}", **sbutton_look()),
            spacer(6),
            el("Button", name="btn_link_select", text="${btn_link_select}", width=112, height=24,
               tooltip="${tip_link_select}", **button_look()),
        ], height=24),
        el("HorizontalLayout", [
            el("Button", name="btn_reset_link", text="${btn_reset_link}", width=104, height=24,
               tooltip="${tip_reset_link}", **button_look()),
            spacer(6),
            el("Button", name="btn_reset_output", text="${btn_reset_output}", width=104, height=24,
               tooltip="${tip_reset_output}", **button_look()),
            spacer(6),
            el("Combo", units, name="comb_ch_unit", tooltip="${tip_delay_unit}", **combo_look(56, font=3)),
            spacer(4),
            el("Button", name="btn_delay_down", text="\u2212", width=24, height=24, tooltip="${tip_delay_down}",
               **button_look()),
            spacer(4),
            el("Button", name="btn_delay_up", text="+", width=24, height=24, tooltip="${tip_delay_up}",
               **button_look()),
        ], height=24),
    ]
    return el("VerticalLayout", rows, name="channel_panel", width=348, childpadding=7, inset="12,0,0,0")


def band_table():
    # 44 + 2 stay whole device pixels at every DPI of the kit (x1.5 at 144), so the 31
    # columns never add up past the window's width.
    col_w = 44
    head = el("VerticalLayout", [
        label("label_band", "${band}", height=22, font=3),
        label("label_band_gain_axis", "dB", height=42, font=3),
        label("label_band_freq", "Hz", height=24, font=3),
        label("label_band_q", "Q", height=24, font=3),
        label("label_band_gain", "dB", height=24, font=3),
    ], width=50, childpadding=2)
    cols = [head]
    for b in range(BANDS):
        cols.append(el("VerticalLayout", [
            el("SButton", name="pt_enable_%d" % b, userdata=b, text=str(b + 1), height=22, font=3,
               tooltip="${tip_band_enable}", selected=True,
               **sbutton_look(selected_fill=T["raised"], selected_text=T["text"])),
            el("Slider", name="eq_slider_%d" % b, userdata=b, height=42, min=-180, max=120, value=0, step=1,
               tooltip="${tip_band_gain}", **slider_look(horizontal=False)),
            el("Edit", name="eq_freq_%d" % b, userdata=b, text="1000", tooltip="${tip_band_freq}",
               **dict(edit_look(font=3, align="center"), textpadding="2,0,2,0")),
            el("Edit", name="eq_q_%d" % b, userdata=b, text="5.80", tooltip="${tip_band_q}",
               **dict(edit_look(font=3, align="center"), textpadding="2,0,2,0")),
            el("Edit", name="eq_gain_%d" % b, userdata=b, text="0.0", tooltip="${tip_band_gain}",
               **dict(edit_look(font=3, align="center"), textpadding="2,0,2,0")),
        ], name="eq_container_%d" % b, userdata=b, width=col_w, childpadding=2))
    return el("HorizontalLayout", cols, name="band_table", height=146, childpadding=2)


def status_row():
    slots = []
    for i in range(AUTOSAVE_SLOTS):
        slots.append(el("Button", name="autoSave%d" % i, userdata=i, text="--:--", width=60, height=24, font=3,
                        tooltip="${tip_autosave_slot}", **button_look()))
        slots.append(spacer(4))
    switches = []
    for name, text, visible in [("btn_amp_onoff", "${amp_off}", True), ("btn_rem_out1_onoff", "${rem_out1_off}", True),
                                ("btn_rem_out2_onoff", "${rem_out2_off}", True),
                                ("btn_2ohm_spk", "${btn_4ohm_spk}", True),
                                ("btn_2ohm_spk_13", "${btn_4ohm_spk_13}", False),
                                ("btn_2ohm_spk_21", "${btn_4ohm_spk_21}", False),
                                ("btn_noise_gate", "${btn_noise_gate_off}", True)]:
        switches.append(el("SButton", name=name, text=text, width=124, height=24, visible=visible, font=3,
                           tooltip="${tip_%s}" % name, **sbutton_look()))
        switches.append(spacer(6))
    switches.append(el("Button", name="win_btn_noise_gate", text="${noise_gate}", width=124, height=24,
                       visible=False, **button_look()))
    items = [el("SButton", name="enableAutoSave", text="${auto_save}", width=120, height=24, font=3,
                tooltip="${tip_auto_save}", **sbutton_look()), spacer(8)] + slots + [spacer()] + switches + [
        label("soft_version", "", width=0, height=24, visible=False),
        label("inner_fw_version", "", width=0, height=24, visible=False)]
    return el("HorizontalLayout", items, name="status_row", height=24)


def main_layout():
    graph_row = el("HorizontalLayout", [
        el("HorizontalLayout", [gain_axis(), el("VerticalLayout", [graph(), freq_axis()])], name="graph_box",
           bkcolor=T["plot"]),
        spacer(12),
        car_panel(),
        channel_panel(),
    ], name="graph_row", height=CAR_H)
    body = el("VerticalLayout", [
        toolbar(),
        graph_row,
        band_table(),
        el("HorizontalLayout", name="channel_settings", height=240),
        status_row(),
    ], name="body", inset="12,10,12,10", childpadding=8, bkcolor=T["bg"])
    root = el("VerticalLayout", [title_bar(), rule_h(), body], name="root", bkcolor=T["bg"], bordersize=1,
              bordercolor=T["rule"])
    fonts = [el("Font", id=i, name="DejaVu Sans", size=s, bold=b or None, default=d or None)
             for i, s, b, d in FONTS]
    win = el("Window", fonts + [root], size="1536,760", caption="0,0,0,56", sizebox="4,4,4,4",
             defaultfontcolor=T["text"], disabledfontcolor=T["off"])
    return win


# ---- output strips -------------------------------------------------------------------
def strip(ch):
    small = dict(font=3)
    options = []
    for rng, panel in [(range(1, 7), "input_123_%d"), (range(7, INPUTS + 1), "input_456_%d")]:
        opts = [el("Option", name="option_ch_in%d_%d" % (i, ch), userdata=ch, text=str(i), width=14, height=20,
                   font=3, normalimage="ch_in_type_normal.png", selectedimage="ch_in_selected.png",
                   textcolor=T["text2"], selectedtextcolor=T["bg"]) for i in rng]
        options.append(el("HorizontalLayout", opts, name=panel % ch, userdata=ch, height=20, visible=False))
    rows = [
        el("HorizontalLayout", [
            el("SButton", name="ch_enable_%d" % ch, userdata=ch, text="CH%d" % (ch + 1), width=44, height=24,
               tooltip="${tip_ch_enable}", **dict(sbutton_look(), font=4)),
            spacer(2),
            el("Option", name="ch_show_%d" % ch, userdata=ch, width=18, height=24, selected=True,
               tooltip="${tip_ch_show}", normalimage="file='eye_off.png' dest='1,4,17,20'",
               selectedimage="file='eye_on.png' dest='1,4,17,20'"),
            spacer(2),
            el("Option", name="ch_synchronize_%d" % ch, userdata=ch, width=20, height=24,
               tooltip="${tip_ch_link}", normalimage="file='link_off.png' dest='2,4,18,20'",
               selectedimage="file='link_on.png' dest='2,4,18,20'"),
        ], height=24),
        el("Button", name="ch_output_btn_%d" % ch, userdata=ch, text="${empty}", height=40, font=3,
           wordbreak=True, tooltip="${tip_ch_output}", textpadding="3,1,3,1",
           **dict(button_look(), textcolor=T["text2"])),
        el("HorizontalLayout", [
            el("Slider", name="slider_ch_volume_%d" % ch, userdata=ch, height=20, min=-600, max=0, value=0,
               step=10, tooltip="${tip_ch_volume}", **slider_look()),
        ], name="ch_volume_bg_%d" % ch, userdata=ch, height=20),
        el("Edit", name="edit_ch_volume_%d" % ch, userdata=ch, text="0.0dB", tooltip="${tip_ch_volume}",
           **edit_look(font=3, align="center")),
        el("HorizontalLayout", [
            el("Option", name="ch_mute_%d" % ch, userdata=ch, text="M", width=24, height=24, tooltip="${tip_ch_mute}",
               **dict(option_look(selected_fill=T["danger"]), **small)),
            spacer(3),
            el("Option", name="ch_solo_%d" % ch, userdata=ch, text="S", width=24, height=24, tooltip="${tip_ch_solo}",
               **dict(option_look(), **small)),
            spacer(3),
            el("Option", name="ch_phase_%d" % ch, userdata=ch, text="${positive_phase}", height=24,
               tooltip="${tip_ch_phase}", **dict(option_look(selected_fill=T["raised"],
                                                             selected_text=T["accent"]), **small)),
        ], height=24),
        el("HorizontalLayout", [
            el("Label", name="delay_lable_%d" % ch, userdata=ch, text="${delay}", font=3, textcolor=T["text2"],
               valign="vcenter"),
            el("Option", name="delay_link_%d" % ch, userdata=ch, width=20, height=18,
               tooltip="${tip_delay_link}", normalimage="file='link_off.png' dest='2,1,18,17'",
               selectedimage="file='link_on.png' dest='2,1,18,17'"),
        ], height=18),
        el("Edit", name="edit_ch_delay_%d" % ch, userdata=ch, text="0.000", tooltip="${tip_ch_delay}",
           **edit_look(font=3, align="center")),
        el("Control", name="control_empty_%d" % ch, userdata=ch, height=14),
        el("HorizontalLayout", [
            el("Slider", name="slider_ch_delay_%d" % ch, userdata=ch, height=14, min=0, max=15000, value=0,
               step=21, tooltip="${tip_ch_delay}", **slider_look()),
        ], name="container_ch_delay_%d" % ch, userdata=ch, height=14, visible=False),
    ] + options
    return el("VerticalLayout", rows, name="ch_strip_%d" % ch, userdata=ch, childpadding=2)


def channel_settings():
    pairs = []
    for p in range(OUT_CHANNELS // 2):
        bridge = el("HorizontalLayout", [
            el("CheckBox", name="bridge_checkbox_%d" % p, userdata=p, width=20, height=20,
               tooltip="${tip_bridge_box}", normalimage="file='check_off.png' dest='2,2,18,18'",
               selectedimage="file='check_on.png' dest='2,2,18,18'"),
            spacer(4),
            el("SButton", name="ch_bridge_%d" % p, userdata=p, text="${bridge}", height=20, font=3,
               tooltip="${tip_bridge}", **sbutton_look()),
        ], height=20)
        hl = el("Control", name="bridge_hl_%d" % p, userdata=p, height=2, bkcolor=T["accent"], visible=False)
        pairs.append(el("VerticalLayout", [
            bridge, hl,
            el("HorizontalLayout", [strip(2 * p), spacer(3), strip(2 * p + 1)]),
        ], name="ch_pair_%d" % p, userdata=p, childpadding=3, bkcolor=T["surface"], inset="3,3,3,3"))
    halves = []
    for h in range(2):
        row = []
        for p in range(4 * h, 4 * h + 4):
            row.append(pairs[p])
            if p != 4 * h + 3:
                row.append(spacer(4))
        halves.append(el("VerticalLayout", [
            el("HorizontalLayout", [
                el("Control", name="ch_setting_hl_%d" % h, height=2, bkcolor=T["accent"], visible=(h == 0)),
            ], height=2),
            el("HorizontalLayout", row),
        ], childpadding=2))
    root = el("HorizontalLayout", [halves[0], spacer(4), halves[1]], name="channel_strips")
    return root


# ---- menus ---------------------------------------------------------------------------
MENU_LOOK = dict(bkcolor=T["surface"], bordercolor=T["outline"], bordersize=1, inset="2,2,2,2")
ITEM_LOOK = dict(hotbkcolor=T["hover"], textcolor=T["text"], disabledtextcolor=T["off"], height=28)


def menu(items, width=240):
    return el("Window", [el("Menu", items, width=width, **MENU_LOOK)])


def item(name, text, children=None, **kw):
    d = dict(ITEM_LOOK)
    d.update(kw)
    return el("MenuElement", children, name=name, text=text, **d)


def output_menu():
    def leaf(key, text):
        return item(key, text)
    side = [("high_freq", "${tweeter}"), ("mid_freq", "${midrange}"), ("low_freq", "${woofer}"),
            ("mid_high_freq", "${midrange_tweeter}"), ("mid_low_freq", "${midrange_woofer}"),
            ("all_freq", "${full}")]
    rear = [("high_freq", "${tweeter}"), ("mid_freq", "${midrange}"), ("low_freq", "${woofer}"),
            ("all_freq", "${full}")]
    items = [
        item("output_item_empty", "${empty}"),
        item("output_menu_front", "${front}", [
            item("output_menu_front_left", "${left}",
                 [leaf("output_menu_front_left_" + k, t) for k, t in side]),
            item("output_menu_front_right", "${right}",
                 [leaf("output_menu_front_right_" + k, t) for k, t in side]),
            leaf("output_menu_front_center_all_freq", "${center}"),
        ]),
        item("output_menu_rear", "${rear}", [
            item("output_menu_rear_left", "${left}", [leaf("output_menu_rear_left_" + k, t) for k, t in rear]),
            item("output_menu_rear_right", "${right}", [leaf("output_menu_rear_right_" + k, t) for k, t in rear]),
            leaf("output_menu_rear_center_all_freq", "${center}"),
        ]),
        item("output_menu_center", "${center}", [
            leaf("output_menu_center_high_freq", "${tweeter}"),
            leaf("output_menu_center_low_freq", "${woofer}"),
            leaf("output_menu_center_all_freq", "${full}"),
        ]),
        item("output_menu_subwoof", "${subwoofer}", [
            leaf("output_menu_subwoof_left", "${left_subwoofer}"),
            leaf("output_menu_subwoof_right", "${right_subwoofer}"),
            leaf("output_menu_subwoof_low", "${subwoofer}"),
        ]),
    ]
    return menu(items, 200)


def group_menu(prefix):
    items = []
    for g in range(7):
        items.append(item("%s%d" % (prefix, g), "${link_group_none}" if g == 0 else "${link_group} %d" % g,
                          userdata=g, icon="file='group_%d.png'" % g, iconsize="14,14"))
    return menu(items, 200)


def option_menu():
    return menu([
        item("option_item_firmware_upgrade", "${menu_firmware_upgrade}"),
        item("option_item_reset_default", "${menu_reset_default}"),
        item("option_item_preference", "${menu_preference}"),
        item("option_item_language", "${menu_language}", [
            item("option_item_language_en", "English"),
            item("option_item_language_cn", "\u4e2d\u6587"),
            item("option_item_language_ru", "\u0420\u0443\u0441\u0441\u043a\u0438\u0439"),
            item("option_item_language_de", "Deutsch"),
        ], submenuleft=True),
        item("option_item_about", "${menu_about}"),
    ], 260)


def scene_menu():
    return menu([
        item("scene_item_load_scene", "${menu_load_scene}"),
        item("scene_item_saveas_scene", "${menu_saveas_scene}"),
        item("scene_item_delete_scene", "${menu_delete_scene}"),
        item("scene_item_load_file", "${menu_load_file}"),
        item("scene_item_save_file", "${menu_save_file}"),
        item("scene_item_load_whole", "${menu_load_whole}"),
        item("scene_item_save_whole", "${menu_save_whole}"),
    ], 300)


def advance_menu():
    return menu([
        item("advance_item_autocal", "${menu_autocal}"),
        item("advance_item_mixer", "${menu_mixer}"),
        item("advance_item_noise_threshold", "${menu_noise_threshold}"),
        item("advance_item_compressors_on", "${menu_compressors}"),
        item("advance_item_poweron_delay", "${menu_poweron_delay}"),
        item("advance_item_poweroff_delay", "${menu_poweroff_delay}"),
        item("advance_item_ktv", "${menu_ktv}"),
        item("advance_item_cs_auto", "${menu_cs_auto}"),
    ], 280)


def source_menu():
    names = ["opt", "coax", "bt", "aux", "low", "hi", "dmp", "udp", "scp", "a2b"]
    return menu([item("source_item_" + n, "${source_%s}" % n, userdata=i, icon="", iconsize="18,18")
                 for i, n in enumerate(names)], 220)


# ---- language texts ------------------------------------------------------------------
# key: (English, Chinese, Russian, German). Short forms where a control is narrow.
TEXTS = {
    # connection, login, devices
    "btn_disconnected": ("Connect", "连接", "Подключить", "Verbinden"),
    "btn_connecting": ("Connecting…", "正在连接…", "Подключение…", "Verbinde…"),
    "btn_connected": ("Connected", "已连接", "Подключено", "Verbunden"),
    "auth_not_logged": ("Not logged in", "未登录", "Не выполнен вход", "Nicht angemeldet"),
    "btn_debug": ("Memory", "内存", "Память", "Speicher"),
    "btn_scene": ("Scenes", "场景", "Сцены", "Szenen"),
    "btn_option": ("Options", "选项", "Настройки", "Optionen"),
    "btn_advance": ("Advanced", "高级", "Доп. функции", "Erweitert"),
    # boxes
    "mutex_tips": ("The program is already running.", "程序已在运行。", "Программа уже запущена.",
                   "Das Programm läuft bereits."),
    "device_connect_fail": ("The device could not be connected.", "无法连接设备。", "Не удалось подключить устройство.",
                            "Das Gerät konnte nicht verbunden werden."),
    "device_status_unnormal": ("The device reports a fault. Please update its firmware.",
                               "设备状态异常，请升级固件。", "Устройство сообщает о неисправности. Обновите прошивку.",
                               "Das Gerät meldet einen Fehler. Bitte die Firmware aktualisieren."),
    "device_auth_failure": ("The device refused the login.", "设备拒绝了登录。", "Устройство отклонило вход.",
                            "Das Gerät hat die Anmeldung abgelehnt."),
    "device_reboot": ("The device was reset and restarts now.", "设备已恢复出厂设置，正在重启。",
                      "Устройство сброшено и перезапускается.", "Das Gerät wurde zurückgesetzt und startet neu."),
    "dsp_fw_new_tips": ("The device firmware v%d.%d is newer than this program expects (v%d.%d). Please update the program.",
                        "设备固件 v%d.%d 比本程序支持的版本 (v%d.%d) 新，请更新程序。",
                        "Прошивка устройства v%d.%d новее, чем ожидает программа (v%d.%d). Обновите программу.",
                        "Die Geräte-Firmware v%d.%d ist neuer als erwartet (v%d.%d). Bitte das Programm aktualisieren."),
    # sources
    "source_opt": ("Optical", "光纤", "Оптический", "Optisch"),
    "source_coax": ("Coaxial", "同轴", "Коаксиальный", "Koaxial"),
    "source_bt": ("Bluetooth", "蓝牙", "Bluetooth", "Bluetooth"),
    "source_aux": ("AUX", "AUX", "AUX", "AUX"),
    "source_low": ("Low level", "低电平", "Линейный", "Cinch"),
    "source_hi": ("High level", "高电平", "Высокоуровн.", "Hochpegel"),
    "source_dmp": ("Player", "播放器", "Плеер", "Player"),
    "source_udp": ("USB audio", "USB 音频", "USB-аудио", "USB-Audio"),
    "source_scp": ("USB player", "USB 播放", "USB-плеер", "USB-Player"),
    "source_a2b": ("A2B", "A2B", "A2B", "A2B"),
    # volumes and switches
    "main_volume": ("Volume", "主音量", "Громкость", "Lautstärke"),
    "mute": ("Mute", "静音", "Без звука", "Stumm"),
    "acc_delay": ("ACC delay", "ACC 延时", "Задержка ACC", "ACC-Verzögerung"),
    "off": ("Off", "关", "Выкл", "Aus"),
    "noise_open": ("Noise on", "噪声开", "Шум вкл", "Rauschen an"),
    "noise_close": ("Noise off", "噪声关", "Шум выкл", "Rauschen aus"),
    "amp_on": ("Amp on", "功放开", "Усилитель вкл", "Verstärker an"),
    "amp_off": ("Amp off", "功放关", "Усилитель выкл", "Verstärker aus"),
    "rem_out1_on": ("Remote 1 on", "遥控 1 开", "Пульт 1 вкл", "Remote 1 an"),
    "rem_out1_off": ("Remote 1 off", "遥控 1 关", "Пульт 1 выкл", "Remote 1 aus"),
    "rem_out2_on": ("Remote 2 on", "遥控 2 开", "Пульт 2 вкл", "Remote 2 an"),
    "rem_out2_off": ("Remote 2 off", "遥控 2 关", "Пульт 2 выкл", "Remote 2 aus"),
    "btn_2ohm_spk": ("2 Ω speakers", "2 Ω 扬声器", "2 Ом АС", "2-Ω-Lautsprecher"),
    "btn_4ohm_spk": ("4 Ω speakers", "4 Ω 扬声器", "4 Ом АС", "4-Ω-Lautsprecher"),
    "btn_2ohm_spk_13": ("2 Ω CH13-20", "2 Ω CH13-20", "2 Ом CH13-20", "2 Ω CH13-20"),
    "btn_4ohm_spk_13": ("4 Ω CH13-20", "4 Ω CH13-20", "4 Ом CH13-20", "4 Ω CH13-20"),
    "btn_2ohm_spk_21": ("2 Ω CH21-28", "2 Ω CH21-28", "2 Ом CH21-28", "2 Ω CH21-28"),
    "btn_4ohm_spk_21": ("4 Ω CH21-28", "4 Ω CH21-28", "4 Ом CH21-28", "4 Ω CH21-28"),
    "btn_noise_gate_on": ("Gate on", "噪声门开", "Шумодав вкл", "Gate an"),
    "btn_noise_gate_off": ("Gate off", "噪声门关", "Шумодав выкл", "Gate aus"),
    "noise_gate": ("Noise gate", "噪声门", "Шумоподавитель", "Noise-Gate"),
    "btn_irc": ("Calibrate", "自动校准", "Калибровка", "Kalibrieren"),
    "btn_custom_eq": ("Custom EQ", "自定义 EQ", "Свой EQ", "Eigener EQ"),
    "btn_compressor": ("Compressor", "压缩器", "Компрессор", "Kompressor"),
    "auto_save": ("Auto-save", "自动保存", "Автосохранение", "Auto-Speichern"),
    "ch_page_0": ("CH 1–8", "通道 1–8", "Кан. 1–8", "Kanal 1–8"),
    "ch_page_1": ("CH 9–16", "通道 9–16", "Кан. 9–16", "Kanal 9–16"),
    # channel and EQ
    "delay": ("Delay", "延时", "Задержка", "Laufzeit"),
    "bridge": ("Bridge", "桥接", "Мост", "Brücke"),
    "band": ("Band", "频段", "Полоса", "Band"),
    "hp_label": ("HPF", "高通", "ФВЧ", "HP"),
    "lp_label": ("LPF", "低通", "ФНЧ", "TP"),
    "filter_butterworth": ("Butterworth", "巴特沃斯", "Баттерворт", "Butterworth"),
    "filter_linkwitz": ("Linkwitz-R.", "林克维茨", "Линквиц-Р.", "Linkwitz-R."),
    "filter_bessel": ("Bessel", "贝塞尔", "Бессель", "Bessel"),
    "filter_fixed": ("Fixed", "固定", "Фиксир.", "Fest"),
    "filter_undamped": ("Undamped", "无阻尼", "Без демпф.", "Ungedämpft"),
    "slope_off": ("Off", "关", "Выкл", "Aus"),
    "unit_ms": ("ms", "毫秒", "мс", "ms"),
    "unit_cm": ("cm", "厘米", "см", "cm"),
    "unit_in": ("in", "英寸", "дюйм", "Zoll"),
    "eq_type": ("Type", "类型", "Тип", "Typ"),
    "eq_type_peaking": ("Peaking", "峰值", "Пиковый", "Glocke"),
    "eq_type_allpass": ("All-pass", "全通", "Фазовый", "Allpass"),
    "phase_curve": ("Phase", "相位", "Фаза", "Phase"),
    "reverse_phase": ("180°", "180°", "180°", "180°"),
    "positive_phase": ("0°", "0°", "0°", "0°"),
    "bypass_eq": ("Bypass EQ", "直通 EQ", "Обход EQ", "EQ umgehen"),
    "restore_eq": ("Restore EQ", "恢复 EQ", "Вернуть EQ", "EQ einschalten"),
    "peq_mode": ("Parametric EQ", "参量 EQ", "Параметрический EQ", "Parametrischer EQ"),
    "geq_mode": ("Graphic EQ", "图示 EQ", "Графический EQ", "Grafik-EQ"),
    "btn_reset_eq": ("Reset EQ", "重置 EQ", "Сброс EQ", "EQ zurücksetzen"),
    "all_bypass": ("EQ bypassed", "EQ 已直通", "EQ в обходе", "EQ umgangen"),
    "bypass_all_eq_tips": ("Bypass the EQ of every output?", "是否直通所有输出的 EQ？", "Обойти EQ всех выходов?",
                           "EQ aller Ausgänge umgehen?"),
    "restore_all_eq_tips": ("Restore the EQ of every output?", "是否恢复所有输出的 EQ？", "Вернуть EQ всех выходов?",
                            "EQ aller Ausgänge wiederherstellen?"),
    "geq_mode_tips": ("Switch to the graphic EQ? Band frequencies return to their fixed values.",
                      "切换到图示 EQ？频段频率将恢复为固定值。",
                      "Перейти на графический EQ? Частоты полос вернутся к фиксированным.",
                      "Zum Grafik-EQ wechseln? Die Bandfrequenzen kehren auf feste Werte zurück."),
    "peq_mode_tips": ("Switch to the parametric EQ?", "切换到参量 EQ？", "Перейти на параметрический EQ?",
                      "Zum parametrischen EQ wechseln?"),
    "reset_all_eq_tips": ("Reset the EQ of this output?", "是否重置此输出的 EQ？", "Сбросить EQ этого выхода?",
                          "EQ dieses Ausgangs zurücksetzen?"),
    # output-wide
    "btn_lock_output": ("Lock", "锁定", "Замок", "Sperren"),
    "btn_link_output": ("Link", "联调", "Связь", "Koppeln"),
    "btn_link_select": ("Link pairs…", "选择联调…", "Пары…", "Paare…"),
    "btn_reset_link": ("Unlink", "取消联调", "Развязать", "Entkoppeln"),
    "btn_reset_output": ("Reset", "重置", "Сброс", "Zurücksetzen"),
    "unlock_output_tips": ("Unlock the output types?", "解锁输出类型？", "Разблокировать типы выходов?",
                           "Ausgangstypen entsperren?"),
    "lock_output_tips": ("Lock the output types?", "锁定输出类型？", "Заблокировать типы выходов?",
                         "Ausgangstypen sperren?"),
    "not_linkable_tips": ("No outputs can be linked: give left and right outputs matching types first.",
                          "没有可联调的输出：请先为左右输出设置对应类型。",
                          "Нечего связывать: сначала задайте левым и правым выходам парные типы.",
                          "Nichts zu koppeln: erst linken und rechten Ausgängen passende Typen geben."),
    "link_tips": ("Link the outputs and copy which side?", "联调输出并复制哪一侧？", "Связать выходы и скопировать какую сторону?",
                  "Ausgänge koppeln und welche Seite kopieren?"),
    "empty_output_tips": ("Reset every output to its defaults?", "是否将所有输出恢复默认？", "Сбросить все выходы к исходным?",
                          "Alle Ausgänge auf Standard zurücksetzen?"),
    "default": ("Default", "默认", "По умолч.", "Standard"),
    "emptied": ("Empty", "清空", "Очистить", "Leeren"),
    "link_group": ("Group", "组", "Группа", "Gruppe"),
    "link_group_none": ("No group", "不联调", "Без группы", "Keine Gruppe"),
    # menus
    "menu_firmware_upgrade": ("Firmware update…", "固件升级…", "Обновление прошивки…", "Firmware-Update…"),
    "menu_reset_default": ("Factory reset", "恢复出厂设置", "Заводской сброс", "Werkseinstellungen"),
    "menu_preference": ("Preferences…", "偏好设置…", "Параметры…", "Einstellungen…"),
    "menu_language": ("Language", "语言", "Язык", "Sprache"),
    "menu_about": ("About…", "关于…", "О программе…", "Über…"),
    "menu_load_scene": ("Load device scene…", "读取设备场景…", "Загрузить сцену…", "Szene laden…"),
    "menu_saveas_scene": ("Save device scene…", "保存设备场景…", "Сохранить сцену…", "Szene speichern…"),
    "menu_delete_scene": ("Delete device scene…", "删除设备场景…", "Удалить сцену…", "Szene löschen…"),
    "menu_load_file": ("Open scene file…", "打开场景文件…", "Открыть файл сцены…", "Szenendatei öffnen…"),
    "menu_save_file": ("Save scene file…", "保存场景文件…", "Сохранить файл сцены…", "Szenendatei speichern…"),
    "menu_load_whole": ("Open whole configuration…", "打开整机配置…", "Открыть всю конфигурацию…",
                        "Gesamtkonfig. öffnen…"),
    "menu_save_whole": ("Save whole configuration…", "保存整机配置…", "Сохранить всю конфигурацию…",
                        "Gesamtkonfig. speichern…"),
    "menu_autocal": ("Room calibration…", "自动校准…", "Калибровка салона…", "Raumkalibrierung…"),
    "menu_mixer": ("Mixer…", "混音器…", "Микшер…", "Mischer…"),
    "menu_noise_threshold": ("Input noise threshold…", "输入噪声门限…", "Порог шума входа…", "Eingangsrauschschwelle…"),
    "menu_compressors": ("Compressors…", "压缩器…", "Компрессоры…", "Kompressoren…"),
    "menu_poweron_delay": ("Power-on delay…", "开机延时…", "Задержка включения…", "Einschaltverzögerung…"),
    "menu_poweroff_delay": ("Power-off delay…", "关机延时…", "Задержка выключения…", "Ausschaltverzögerung…"),
    "menu_ktv": ("Karaoke…", "卡拉 OK…", "Караоке…", "Karaoke…"),
    "menu_cs_auto": ("Source auto-switching…", "音源自动切换…", "Автовыбор источника…", "Quellen-Automatik…"),
    # tooltips
    "tip_devices": ("Device; double-click to rename", "设备；双击可改名", "Устройство; двойной щелчок — переименовать",
                    "Gerät; Doppelklick zum Umbenennen"),
    "tip_device_name": ("Name of this device, up to 15 characters", "设备名称，最多 15 个字符",
                        "Имя устройства, до 15 символов", "Gerätename, bis 15 Zeichen"),
    "tip_connect": ("Connect or disconnect the device", "连接或断开设备", "Подключить или отключить устройство",
                    "Gerät verbinden oder trennen"),
    "tip_login": ("Device login", "设备登录", "Вход в устройство", "Geräteanmeldung"),
    "tip_scene": ("Scenes in the device and in files", "设备与文件中的场景", "Сцены в устройстве и в файлах",
                  "Szenen im Gerät und in Dateien"),
    "tip_option": ("Firmware, language, preferences", "固件、语言、偏好", "Прошивка, язык, параметры",
                   "Firmware, Sprache, Einstellungen"),
    "tip_input_source": ("Input source", "输入音源", "Источник сигнала", "Eingangsquelle"),
    "tip_source": ("Choose the input source", "选择输入音源", "Выбрать источник", "Eingangsquelle wählen"),
    "tip_advance": ("Mixer, thresholds, delays", "混音、门限、延时", "Микшер, пороги, задержки",
                    "Mischer, Schwellen, Verzögerungen"),
    "tip_main_volume": ("Main volume (dB)", "主音量 (dB)", "Общая громкость (дБ)", "Gesamtlautstärke (dB)"),
    "tip_main_mute": ("Mute every output", "全部静音", "Отключить звук всех выходов", "Alle Ausgänge stumm"),
    "tip_acc": ("Delay after ignition before the outputs start", "点火后输出开启前的延时",
                "Задержка после зажигания до включения выходов", "Verzögerung nach der Zündung"),
    "tip_ch_page": ("Channel group", "通道组", "Группа каналов", "Kanalgruppe"),
    "tip_phase_curve": ("Show the phase curve", "显示相位曲线", "Показать фазу", "Phasenkurve zeigen"),
    "tip_filter_type": ("Filter type", "滤波器类型", "Тип фильтра", "Filtertyp"),
    "tip_filter_slope": ("Slope (dB per octave)", "斜率 (dB/倍频程)", "Крутизна (дБ/окт.)", "Flanke (dB/Oktave)"),
    "tip_filter_freq": ("Cut-off frequency (Hz)", "截止频率 (Hz)", "Частота среза (Гц)", "Grenzfrequenz (Hz)"),
    "tip_eq_type": ("Type of the selected band", "所选频段的类型", "Тип выбранной полосы", "Typ des gewählten Bands"),
    "tip_eq_mode": ("Parametric or graphic EQ", "参量或图示 EQ", "Параметрический или графический EQ",
                    "Parametrischer oder grafischer EQ"),
    "tip_bypass": ("Bypass the EQ of this output", "直通此输出的 EQ", "Обойти EQ этого выхода", "EQ dieses Ausgangs umgehen"),
    "tip_reset_eq": ("Reset the EQ of this output", "重置此输出的 EQ", "Сбросить EQ этого выхода",
                     "EQ dieses Ausgangs zurücksetzen"),
    "tip_lock_output": ("Lock the output types", "锁定输出类型", "Заблокировать типы выходов", "Ausgangstypen sperren"),
    "tip_link_output": ("Link left and right outputs", "联调左右输出", "Связать левые и правые выходы",
                        "Linke und rechte Ausgänge koppeln"),
    "tip_link_select": ("Choose the pairs to link", "选择联调的输出对", "Выбрать пары для связи", "Zu koppelnde Paare wählen"),
    "tip_reset_link": ("Unlink every output", "取消所有联调", "Развязать все выходы", "Alle Ausgänge entkoppeln"),
    "tip_reset_output": ("Reset every output", "重置所有输出", "Сбросить все выходы", "Alle Ausgänge zurücksetzen"),
    "tip_delay_unit": ("Unit of the delays", "延时单位", "Единица задержки", "Einheit der Verzögerung"),
    "tip_delay_down": ("Shorter delay of the selected speaker", "减少所选扬声器的延时", "Меньше задержка выбранной АС",
                       "Kürzere Verzögerung des Lautsprechers"),
    "tip_delay_up": ("Longer delay of the selected speaker", "增加所选扬声器的延时", "Больше задержка выбранной АС",
                     "Längere Verzögerung des Lautsprechers"),
    "tip_speaker": ("Speaker; click to select its outputs", "扬声器；单击选择其输出", "АС; щелчок выбирает её выходы",
                    "Lautsprecher; Klick wählt seine Ausgänge"),
    "tip_spk_delay": ("Delay of this speaker", "此扬声器的延时", "Задержка этой АС", "Verzögerung dieses Lautsprechers"),
    "tip_band_enable": ("Band on or off", "频段开关", "Полоса вкл/выкл", "Band an/aus"),
    "tip_band_gain": ("Gain (dB)", "增益 (dB)", "Усиление (дБ)", "Verstärkung (dB)"),
    "tip_band_freq": ("Frequency (Hz)", "频率 (Hz)", "Частота (Гц)", "Frequenz (Hz)"),
    "tip_band_q": ("Q factor", "Q 值", "Добротность Q", "Güte Q"),
    "tip_autosave_slot": ("Load this auto-saved scene", "读取此自动保存的场景", "Загрузить эту автосохранённую сцену",
                          "Diese automatisch gesicherte Szene laden"),
    "tip_auto_save": ("Save the scene every minute", "每分钟保存场景", "Сохранять сцену каждую минуту",
                      "Szene jede Minute sichern"),
    "tip_btn_amp_onoff": ("Amplifier on or off", "功放开关", "Усилитель вкл/выкл", "Verstärker an/aus"),
    "tip_btn_rem_out1_onoff": ("Remote output 1", "遥控输出 1", "Выход управления 1", "Remote-Ausgang 1"),
    "tip_btn_rem_out2_onoff": ("Remote output 2", "遥控输出 2", "Выход управления 2", "Remote-Ausgang 2"),
    "tip_btn_2ohm_spk": ("Speaker impedance", "扬声器阻抗", "Сопротивление АС", "Lautsprecherimpedanz"),
    "tip_btn_2ohm_spk_13": ("Speaker impedance, outputs 13-20", "扬声器阻抗，输出 13-20", "Сопротивление АС, выходы 13-20",
                            "Lautsprecherimpedanz, Ausgänge 13-20"),
    "tip_btn_2ohm_spk_21": ("Speaker impedance, outputs 21-28", "扬声器阻抗，输出 21-28", "Сопротивление АС, выходы 21-28",
                            "Lautsprecherimpedanz, Ausgänge 21-28"),
    "tip_btn_noise_gate": ("Noise gate on or off", "噪声门开关", "Шумоподавитель вкл/выкл", "Noise-Gate an/aus"),
    "tip_ch_enable": ("Make this output current", "设为当前输出", "Сделать выход текущим", "Diesen Ausgang wählen"),
    "tip_ch_show": ("Show its curve", "显示其曲线", "Показать кривую", "Kurve zeigen"),
    "tip_ch_link": ("Link group", "联调组", "Группа связи", "Koppelgruppe"),
    "tip_ch_output": ("Speaker of this output", "此输出的扬声器", "АС этого выхода", "Lautsprecher dieses Ausgangs"),
    "tip_ch_volume": ("Output level (dB)", "输出电平 (dB)", "Уровень выхода (дБ)", "Ausgangspegel (dB)"),
    "tip_ch_mute": ("Mute", "静音", "Без звука", "Stumm"),
    "tip_ch_solo": ("Solo", "独奏", "Соло", "Solo"),
    "tip_ch_phase": ("Invert the phase", "反相", "Инвертировать фазу", "Phase invertieren"),
    "tip_delay_link": ("Delay link group", "延时联调组", "Группа связи задержки", "Verzögerungs-Koppelgruppe"),
    "tip_ch_delay": ("Delay", "延时", "Задержка", "Verzögerung"),
    "tip_bridge_box": ("Bridge this pair", "桥接此对输出", "Мост для этой пары", "Dieses Paar brücken"),
    "tip_bridge": ("Bridge the pair into one output", "将此对输出桥接为一路", "Объединить пару мостом",
                   "Paar zu einem Ausgang brücken"),
}

LANG_FILES = ["lan_en.xml", "lan_cn.xml", "lan_ru.xml", "lan_de.xml"]
BEGIN = "  <!-- Main window: generated by skin/gen_main_skin.py, edit the script. -->"
END = "  <!-- End of the main window's texts. -->"


def write_language_blocks():
    for li, name in enumerate(LANG_FILES):
        path = os.path.join(ROOT, "lan", name)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        block = [BEGIN] + ["  <Text key=%s value=%s/>" % (quoteattr(k), quoteattr(v[li])) for k, v in TEXTS.items()]
        block.append(END)
        if BEGIN in text:
            # In place, so the other areas' blocks keep their order.
            head, rest = text.split(BEGIN, 1)
            tail = rest.split(END, 1)[1]
            text = head + "\n".join(block) + tail
        else:
            idx = text.rindex("</Language>")
            text = text[:idx] + "\n".join(block) + "\n" + text[idx:]
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


# ---- pictures ------------------------------------------------------------------------
def png(path, w, h, pixel):
    """Writes an RGBA PNG; pixel(x, y) -> (r, g, b, a) in 0..1 with 4x4 supersampling."""
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(4):
                for sx in range(4):
                    r, g, b, a = pixel(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            a = acc[3] / 16
            if a > 0:
                raw += bytes([round(acc[0] / acc[3] * 255), round(acc[1] / acc[3] * 255),
                              round(acc[2] / acc[3] * 255), round(a * 255)])
            else:
                raw += b"\0\0\0\0"

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def rgb(hexcolour):
    c = hexcolour.lstrip("#")
    c = c[-6:]
    return tuple(int(c[i:i + 2], 16) / 255 for i in (0, 2, 4))


CLEAR = (0, 0, 0, 0)


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy or 1)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def round_rect_dist(px, py, x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r
    qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
    return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r


def make_images():
    out = ROOT  # the program names some of them ("right.png") without a folder
    S = 2  # pictures are drawn at twice their skin size

    def P(name):
        return os.path.join(out, name)

    def poly_strokes(lines, colour, width):
        c = rgb(colour)

        def f(x, y):
            d = min(seg_dist(x / S, y / S, *ln) for ln in lines)
            return c + (1.0,) if d <= width / 2 else CLEAR
        return f

    # Tick mark of the chosen menu items (18 x 18).
    png(P("right.png"), 18 * S, 18 * S, poly_strokes([(4, 9.5, 7.5, 13), (7.5, 13, 14, 5.5)], T["accent"], 2.2))
    # Drop-down arrows.
    png(P("combo_arrow.png"), 10 * S, 8 * S, poly_strokes([(1.5, 2, 5, 6), (5, 6, 8.5, 2)], T["text2"], 1.6))
    png(P("menu_arrow.png"), 10 * S, 8 * S, poly_strokes([(1.5, 2, 5, 6), (5, 6, 8.5, 2)], T["text2"], 1.6))

    def filled_round(w, h, r, colour, border=None, inset=0.0):
        c = rgb(colour)
        bc = rgb(border) if border else None

        def f(x, y):
            d = round_rect_dist(x / S, y / S, inset, inset, w - inset, h - inset, r)
            if d > 0:
                return CLEAR
            if bc and d > -1.0:
                return bc + (1.0,)
            return c + (1.0,)
        return f
    # Slider tracks and thumb (track drawn as a slim line in the middle of its box).
    def track(w, h, horizontal):
        c = rgb(T["outline"])

        def f(x, y):
            x, y = x / S, y / S
            if horizontal:
                d = round_rect_dist(x, y, 1, h / 2 - 1.5, w - 1, h / 2 + 1.5, 1.5)
            else:
                d = round_rect_dist(x, y, w / 2 - 1.5, 1, w / 2 + 1.5, h - 1, 1.5)
            return c + (1.0,) if d <= 0 else CLEAR
        return f
    png(P("track_h.png"), 12 * S, 12 * S, track(12, 12, True))
    png(P("track_v.png"), 12 * S, 12 * S, track(12, 12, False))
    png(P("thumb.png"), 12 * S, 16 * S, filled_round(12, 16, 3, T["text2"], T["bg"], 0.5))
    png(P("thumb_hot.png"), 12 * S, 16 * S, filled_round(12, 16, 3, T["accent"], T["bg"], 0.5))
    # Source combo item backgrounds.
    png(P("source_normal.png"), 24 * S, 24 * S, filled_round(24, 24, 3, T["raised"]))
    png(P("source_select.png"), 24 * S, 24 * S, filled_round(24, 24, 3, T["pressed"], T["accent"]))
    # Routing options of the inputs.
    png(P("ch_in_type_normal.png"), 14 * S, 20 * S, filled_round(14, 20, 2, T["raised"], T["outline"]))
    png(P("ch_in_selected.png"), 14 * S, 20 * S, filled_round(14, 20, 2, T["accent"]))
    # Check box of a bridge pair.
    png(P("check_off.png"), 16 * S, 16 * S, filled_round(16, 16, 3, T["raised"], T["outline"]))
    tick = poly_strokes([(4, 8.5, 7, 11.5), (7, 11.5, 12.5, 5)], T["bg"], 2.0)
    box = filled_round(16, 16, 3, T["accent"])
    png(P("check_on.png"), 16 * S, 16 * S, lambda x, y: tick(x, y) if tick(x, y)[3] else box(x, y))

    # Eye (curve shown) and chain link (link group).
    def eye(colour, open_):
        c = rgb(colour)

        def f(x, y):
            x, y = x / S, y / S
            # Lens outline: two arcs through (1,8) and (15,8).
            d_upper = abs(math.hypot(x - 8, y - 14) - 8.1)
            d_lower = abs(math.hypot(x - 8, y - 2) - 8.1)
            on = (d_upper < 0.8 and y <= 8.5) or (d_lower < 0.8 and y >= 7.5)
            if open_ and math.hypot(x - 8, y - 8) < 2.6:
                on = True
            if not open_ and seg_dist(x, y, 3, 13, 13, 3) < 0.8:
                on = True
            return c + (1.0,) if on else CLEAR
        return f
    png(P("eye_on.png"), 16 * S, 16 * S, eye(T["text"], True))
    png(P("eye_off.png"), 16 * S, 16 * S, eye(T["off"], False))

    def link(colour):
        c = rgb(colour)

        def f(x, y):
            x, y = x / S, y / S
            d1 = abs(round_rect_dist(x, y, 1.5, 5.5, 9.5, 10.5, 2.5))
            d2 = abs(round_rect_dist(x, y, 6.5, 5.5, 14.5, 10.5, 2.5))
            return c + (1.0,) if min(d1, d2) < 0.75 else CLEAR
        return f
    png(P("link_on.png"), 16 * S, 16 * S, link(T["accent"]))
    png(P("link_off.png"), 16 * S, 16 * S, link(T["off"]))

    # Link-group colours of the menus.
    groups = ["#FF666666", "#FF0088FF", "#FF00AEAE", "#FF0000E3", "#FFFF0000", "#FFFF8040", "#FF8600FF"]
    for g, colour in enumerate(groups):
        png(P("group_%d.png" % g), 14 * S, 14 * S, filled_round(14, 14, 7, colour))

    # Speaker dots: at rest, hot, selected.
    def dot(fill, ring):
        fc, rc = rgb(fill), rgb(ring)

        def f(x, y):
            d = math.hypot(x / S - 8, y / S - 8)
            if d > 7.5:
                return CLEAR
            return rc + (1.0,) if d > 5.5 else fc + (1.0,)
        return f
    png(P("speaker.png"), 16 * S, 16 * S, dot(T["text2"], T["bg"]))
    png(P("speaker_hot.png"), 16 * S, 16 * S, dot(T["text"], T["bg"]))
    png(P("speaker_sel.png"), 16 * S, 16 * S, dot(T["accent"], T["bg"]))

    # A car seen from above, front at the top (100 x 200): body, windscreen, rear window.
    def car():
        body = rgb(T["zero"])
        glass = rgb(T["grid"])

        def f(x, y):
            x, y = x / S, y / S
            d = round_rect_dist(x, y, 10, 4, 90, 196, 26)
            if abs(d + 0.9) < 0.9:
                return body + (1.0,)
            if d < 0:
                wind = round_rect_dist(x, y, 20, 52, 80, 74, 8)
                rear = round_rect_dist(x, y, 22, 152, 78, 168, 6)
                if wind < 0 or rear < 0:
                    return glass + (1.0,)
                if abs(x - 50) > 29 and 80 < y < 146 and abs(abs(x - 50) - 30) < 0.6:
                    return body + (1.0,)
            # mirrors
            if round_rect_dist(x, y, 2, 66, 12, 74, 2) < 0 or round_rect_dist(x, y, 88, 66, 98, 74, 2) < 0:
                return body + (1.0,)
            return CLEAR
        return f
    png(P("car.png"), 100 * S, 200 * S, car())


# ---- files ---------------------------------------------------------------------------
def write_xml(rel, lines, comment):
    path = os.path.join(ROOT, rel)
    with open(path, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="utf-8"?>\n')
        f.write("<!-- %s Generated by skin/gen_main_skin.py. -->\n" % comment)
        f.write("\n".join(lines) + "\n")


def main():
    write_xml("xml/main.xml", main_layout(),
              "Main window, design size 1536 x 760: a dark, low-glare theme for night driving, one amber accent.")
    write_xml("xml/channel_settings_6in_mixer.xml", channel_settings(),
              "The sixteen output strips in bridge pairs, built into \"channel_settings\".")
    menus = {"output_menu": output_menu(), "link_group_menu": group_menu("link_group_"),
             "delay_link_group_menu": group_menu("delay_link_group_"), "option_menu": option_menu(),
             "scene_menu": scene_menu(), "advance_menu": advance_menu(), "source_menu": source_menu()}
    for name, lines in menus.items():
        write_xml("xml/%s.xml" % name, lines, "Pop-up menu.")
    write_language_blocks()
    make_images()


if __name__ == "__main__":
    main()
