// The browser's side of the page (web/Page.h): it finds the page's elements, forwards their
// events to the program and carries out what the program asks. The game's rules are all in the
// program; nothing here decides what a key, a click or a reply means.
var OrbelinPage = {
  $Orbelin: {
    images: [],
    fonts: [],
    loaded: 0,
    frames: 0,
    firstFrame: 0,
    frameAsked: false,
    timer: 0,
    requests: {},
    ctx: function () {
      if (!Orbelin.context) Orbelin.context = document.getElementById('Panel2').getContext('2d');
      return Orbelin.context;
    },
    // The input of a control: the field itself, or the one inside the port field.
    field: function (id) {
      var el = document.getElementById(id);
      return el.tagName === 'INPUT' ? el : el.querySelector('input') || el;
    },
    // Calls f with a string copied into the program's memory.
    withString: function (text, f) {
      var size = lengthBytesUTF8(text) + 1;
      var ptr = _malloc(size);
      stringToUTF8(text, ptr, size);
      try {
        return f(ptr);
      } finally {
        _free(ptr);
      }
    },
    newString: function (text) {
      var size = lengthBytesUTF8(text) + 1;
      var ptr = _malloc(size);
      stringToUTF8(text, ptr, size);
      return ptr;
    },
    frame: function () {
      Orbelin.frameAsked = false;
      Orbelin.texts = [];
      Module['_orbelin_paint']();
      Orbelin.lastTexts = Orbelin.texts; // what the frame wrote, for the tests
      Orbelin.frames++;
      if (!Orbelin.firstFrame && Orbelin.loaded === Orbelin.images.length) {
        Orbelin.firstFrame = performance.now();
      }
    },
    askFrame: function () {
      if (Orbelin.frameAsked) return;
      Orbelin.frameAsked = true;
      requestAnimationFrame(Orbelin.frame);
    },
    finish: function (id, outcome, status, statusText, bytes, contentType, retryAfter) {
      var request = Orbelin.requests[id];
      if (!request) return; // given up since
      delete Orbelin.requests[id];
      clearTimeout(request.timer);
      var length = bytes ? bytes.length : 0;
      var body = _malloc(length + 1);
      if (length) HEAPU8.set(bytes, body);
      Orbelin.withString(statusText, function (text) {
        Orbelin.withString(contentType || '', function (type) {
          Orbelin.withString(retryAfter || '', function (after) {
            Module['_orbelin_fetch_done'](id, outcome, status, text, body, length, type, after);
          });
        });
      });
      _free(body);
    },
  },

  orbelin_page_init__deps: ['$Orbelin'],
  orbelin_page_init: function () {
    // For the tests and the benchmark: frames, firstFrame, lastTexts.
    window.orbelinPage = Orbelin;
    document.getElementById('Button1').addEventListener('click', function () {
      Module['_orbelin_click']();
    });
    var released = function () {
      Module['_orbelin_focus_lost']();
    };
    window.addEventListener('blur', released);
    document.addEventListener('visibilitychange', function () {
      if (document.hidden) released();
    });
    var key = function (down) {
      return function (e) {
        var onButton = e.target && e.target.id === 'Button1' ? 1 : 0;
        var reaches = Orbelin.withString(e.code, function (code) {
          return Module['_orbelin_key'](code, down ? 1 : 0, onButton);
        });
        var field = e.target && (e.target.tagName === 'INPUT' || e.target.tagName === 'BUTTON');
        if (!reaches) {
          e.preventDefault();
          e.stopPropagation();
        } else if (!field && e.key && e.key.indexOf('Arrow') === 0) {
          e.preventDefault(); // the arrows never scroll the page
        }
      };
    };
    window.addEventListener('keydown', key(true), true);
    window.addEventListener('keyup', key(false), true);
    var port = Orbelin.field('SpinEdit1');
    var portEvent = function (kind, arg, text) {
      return Orbelin.withString(text || '', function (p) {
        return Module['_orbelin_port_event'](kind, arg, p);
      });
    };
    port.addEventListener('beforeinput', function (e) {
      if (e.inputType !== 'insertText' || e.data === null) return; // pasting takes any text
      for (var ch of e.data) {
        if (!portEvent(6, 0, ch)) {
          e.preventDefault();
          return;
        }
      }
    });
    port.addEventListener('blur', function () {
      portEvent(7, 0);
    });
    port.addEventListener('keydown', function (e) {
      var key = {ArrowUp: 0, ArrowDown: 1, Enter: 2, NumpadEnter: 2}[e.code];
      if (key !== undefined && !portEvent(5, key)) e.preventDefault();
    });
    document.querySelectorAll('#SpinEdit1 [data-step]').forEach(function (arrow) {
      var over = function (e) {
        var r = arrow.getBoundingClientRect();
        return e.clientX >= r.left && e.clientX < r.right && e.clientY >= r.top &&
          e.clientY < r.bottom ? 1 : 0;
      };
      arrow.addEventListener('pointerdown', function (e) {
        if (e.button !== 0) return;
        e.preventDefault(); // the focus goes to the field, as a click on the arrows gives it
        port.focus();
        arrow.setPointerCapture(e.pointerId);
        portEvent(0, Number(arrow.dataset.step));
      });
      arrow.addEventListener('pointermove', function (e) {
        if (arrow.hasPointerCapture(e.pointerId)) portEvent(1, over(e));
      });
      arrow.addEventListener('pointerup', function (e) {
        if (arrow.hasPointerCapture(e.pointerId)) portEvent(2, over(e));
      });
      arrow.addEventListener('lostpointercapture', function () {
        portEvent(4, 0);
      });
    });
    var closeReport = function () {
      document.getElementById('report').hidden = true;
      Module['_orbelin_report_closed']();
    };
    document.getElementById('reportOk').addEventListener('click', closeReport);
    document.getElementById('report').addEventListener('keydown', function (e) {
      if (e.key === 'Escape') closeReport(); // as OK, where the box has the focus
    });
    // How a field got the focus (0 opening, 1 Tab, 2 the page back in front, 3 a click), told to
    // the game, which says whether its whole text is then selected.
    Orbelin.focusCause = 1;
    window.addEventListener('blur', function () {
      Orbelin.focusCause = 2;
    });
    window.addEventListener('focus', function () {
      setTimeout(function () {
        if (Orbelin.focusCause === 2) Orbelin.focusCause = 1;
      }, 0);
    });
    ['Edit1', 'SpinEdit1'].forEach(function (id) {
      var input = Orbelin.field(id);
      input.addEventListener('pointerdown', function () {
        if (document.activeElement !== input) Orbelin.focusCause = 3;
      });
      input.addEventListener('focus', function () {
        var cause = Orbelin.focusCause;
        Orbelin.focusCause = 1;
        if (Module['_orbelin_field_focused'](cause)) input.select();
      });
    });
    // A narrower or wider box (the page resized) breaks the report's lines again.
    window.addEventListener('resize', function () {
      if (!document.getElementById('report').hidden) Module['_orbelin_report_relayout']();
    });
    window.addEventListener('languagechange', function () {
      Module['_orbelin_language_changed']();
    });
  },

  orbelin_page_picture__deps: ['$Orbelin'],
  orbelin_page_picture: function (picture, file) {
    var image = new Image();
    image.onload = function () {
      Orbelin.loaded++;
      Orbelin.askFrame();
    };
    image.src = UTF8ToString(file);
    Orbelin.images[picture] = image;
  },

  orbelin_canvas_font__deps: ['$Orbelin'],
  orbelin_canvas_font: function (font, css) {
    Orbelin.fonts[font] = UTF8ToString(css);
  },

  orbelin_page_place: function (id, left, top, width, height) {
    var style = document.getElementById(UTF8ToString(id)).style;
    style.left = left + 'px';
    style.top = top + 'px';
    if (width > 0) style.width = width + 'px';
    if (height > 0) style.height = height + 'px';
  },

  orbelin_page_set_text__deps: ['$Orbelin'],
  orbelin_page_set_text: function (id, text) {
    var name = UTF8ToString(id);
    var value = UTF8ToString(text);
    if (name === 'Form1') {
      document.title = value;
      return;
    }
    var el = Orbelin.field(name);
    if (el.tagName === 'INPUT') el.value = value;
    else el.textContent = value;
  },

  orbelin_page_focus__deps: ['$Orbelin'],
  orbelin_page_focus: function (id) {
    Orbelin.focusCause = 0;
    Orbelin.field(UTF8ToString(id)).focus();
    Orbelin.focusCause = 1;
  },

  orbelin_page_text__deps: ['$Orbelin'],
  orbelin_page_text: function (id) {
    return Orbelin.newString(Orbelin.field(UTF8ToString(id)).value);
  },

  orbelin_page_host__deps: ['$Orbelin'],
  orbelin_page_host: function () {
    return Orbelin.newString(location.protocol === 'http:' ? location.hostname : '');
  },

  orbelin_page_port: function () {
    if (location.protocol !== 'http:') return 0;
    return location.port ? Number(location.port) : 80;
  },

  orbelin_page_decimal_separator__deps: ['$Orbelin'],
  orbelin_page_decimal_separator: function () {
    var parts = new Intl.NumberFormat(navigator.language).formatToParts(1.5);
    var decimal = parts.find(function (p) {
      return p.type === 'decimal';
    });
    return Orbelin.newString(decimal ? decimal.value : '');
  },

  orbelin_page_focused: function () {
    return document.hasFocus() && !document.hidden ? 1 : 0;
  },

  orbelin_page_beep__deps: ['$Orbelin'],
  orbelin_page_beep: function () {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    try {
      if (!Orbelin.audio) Orbelin.audio = new Context();
      var audio = Orbelin.audio;
      if (audio.state === 'suspended') audio.resume();
      var tone = audio.createOscillator();
      var gain = audio.createGain();
      tone.frequency.value = 800;
      gain.gain.value = 0.1;
      tone.connect(gain).connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + 0.12);
      Orbelin.beeps = (Orbelin.beeps || 0) + 1;
    } catch (e) {
      // no sound, as on a machine without a speaker
    }
  },

  orbelin_canvas_request_frame__deps: ['$Orbelin'],
  orbelin_canvas_request_frame: function () {
    Orbelin.askFrame();
  },

  orbelin_canvas_fill__deps: ['$Orbelin'],
  orbelin_canvas_fill: function (left, top, width, height, r, g, b) {
    var ctx = Orbelin.ctx();
    ctx.fillStyle = 'rgb(' + r + ',' + g + ',' + b + ')';
    ctx.fillRect(left, top, width, height);
  },

  orbelin_canvas_text_width__deps: ['$Orbelin'],
  orbelin_canvas_text_width: function (font, text) {
    var ctx = Orbelin.ctx();
    ctx.font = Orbelin.fonts[font];
    return Math.ceil(ctx.measureText(UTF8ToString(text)).width);
  },

  orbelin_canvas_text__deps: ['$Orbelin'],
  orbelin_canvas_text: function (font, text, left, top, r, g, b, xorMode, cl, ct, cw, ch) {
    var ctx = Orbelin.ctx();
    ctx.save();
    if (cw > 0) {
      ctx.beginPath();
      ctx.rect(cl, ct, cw, ch);
      ctx.clip();
    }
    // White by difference is white by exclusive-or: 255 - c == 255 ^ c.
    if (xorMode) ctx.globalCompositeOperation = 'difference';
    ctx.font = Orbelin.fonts[font];
    ctx.textBaseline = 'top';
    ctx.fillStyle = 'rgb(' + r + ',' + g + ',' + b + ')';
    var value = UTF8ToString(text);
    ctx.fillText(value, left, top);
    if (Orbelin.texts) Orbelin.texts.push(value);
    ctx.restore();
  },

  orbelin_canvas_picture__deps: ['$Orbelin'],
  orbelin_canvas_picture: function (picture, left, top) {
    var image = Orbelin.images[picture];
    if (image && image.complete && image.naturalWidth) Orbelin.ctx().drawImage(image, left, top);
  },

  orbelin_fetch__deps: ['$Orbelin'],
  orbelin_fetch: function (id, url, timeoutMs, maxBodyBytes) {
    var controller = new AbortController();
    var request = {controller: controller, timedOut: false};
    request.timer = setTimeout(function () {
      request.timedOut = true;
      controller.abort();
    }, timeoutMs);
    Orbelin.requests[id] = request;
    var target = UTF8ToString(url);
    try {
      new URL(target);
    } catch (e) {
      // A host the browser cannot even parse: nothing is sent.
      setTimeout(function () {
        Orbelin.finish(id, 4, 0, '', null);
      }, 0);
      return;
    }
    fetch(target, {credentials: 'include', cache: 'no-store', signal: controller.signal})
      .then(function (reply) {
        // The body in pieces, so that one beyond maxBodyBytes ends the request there.
        var reader = reply.body.getReader();
        var pieces = [];
        var length = 0;
        var more = function () {
          return reader.read().then(function (piece) {
            if (piece.done) {
              var body = new Uint8Array(length);
              var at = 0;
              pieces.forEach(function (p) {
                body.set(p, at);
                at += p.length;
              });
              Orbelin.finish(id, 0, reply.status, reply.statusText, body,
                             reply.headers.get('Content-Type'), reply.headers.get('Retry-After'));
              return;
            }
            length += piece.value.length;
            if (length > maxBodyBytes) {
              controller.abort();
              Orbelin.finish(id, 3, reply.status, reply.statusText, null);
              return;
            }
            pieces.push(piece.value);
            return more();
          });
        };
        return more();
      })
      .catch(function () {
        Orbelin.finish(id, request.timedOut ? 2 : 1, 0, '', null);
      });
  },

  orbelin_fetch_abort__deps: ['$Orbelin'],
  orbelin_fetch_abort: function (id) {
    var request = Orbelin.requests[id];
    if (!request) return;
    delete Orbelin.requests[id];
    clearTimeout(request.timer);
    request.controller.abort();
  },

  orbelin_timer_start__deps: ['$Orbelin'],
  orbelin_timer_start: function (intervalMs) {
    Orbelin.timer = setInterval(function () {
      Module['_orbelin_tick']();
    }, intervalMs);
  },

  orbelin_timer_stop__deps: ['$Orbelin'],
  orbelin_timer_stop: function () {
    clearInterval(Orbelin.timer);
    Orbelin.timer = 0;
  },

  orbelin_port_timer__deps: ['$Orbelin'],
  orbelin_port_timer: function (intervalMs) {
    clearInterval(Orbelin.portTimer);
    Orbelin.portTimer = intervalMs > 0 ? setInterval(function () {
      Orbelin.withString('', function (p) {
        Module['_orbelin_port_event'](3, 0, p);
      });
    }, intervalMs) : 0;
  },

  orbelin_port_pushed: function (up, down) {
    document.querySelector('#SpinEdit1 [data-step="1"]').classList.toggle('pushed', !!up);
    document.querySelector('#SpinEdit1 [data-step="-1"]').classList.toggle('pushed', !!down);
  },

  orbelin_report_open: function (caption) {
    document.getElementById('reportCaption').textContent = UTF8ToString(caption);
    document.getElementById('report').hidden = false;
  },

  orbelin_report_show: function (text, details) {
    document.getElementById('reportText').textContent = UTF8ToString(text);
    document.getElementById('reportDetails').textContent = UTF8ToString(details);
  },

  orbelin_report_hide: function () {
    document.getElementById('report').hidden = true;
  },

  orbelin_report_width: function (part) {
    var e = document.getElementById(part ? 'reportDetails' : 'reportText');
    var style = getComputedStyle(e);
    return Math.floor(e.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight));
  },

  orbelin_report_text_width__deps: ['$Orbelin'],
  orbelin_report_text_width: function (part, text) {
    var e = document.getElementById(part ? 'reportDetails' : 'reportText');
    if (!Orbelin.reportMeasure) Orbelin.reportMeasure = document.createElement('canvas').getContext('2d');
    Orbelin.reportMeasure.font = getComputedStyle(e).font;
    return Math.ceil(Orbelin.reportMeasure.measureText(UTF8ToString(text)).width);
  },

};

mergeInto(LibraryManager.library, OrbelinPage);
