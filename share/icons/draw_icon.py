#!/usr/bin/env python3
# Draws the program icon: a paving (boxes kept whole inside a band around a sine curve, smaller
# boxes on its border, as the paver makes them) under the curve, as SVG, then renders the PNG
# sizes with rsvg-convert (librsvg2-bin). The results are committed; the build needs neither.
import math, os, subprocess
here = os.path.dirname(os.path.abspath(__file__))
S=256
def f(x): return 128 - 58*math.sin((x-24)/208*2*math.pi*0.95+0.3)
W=34  # half-height of the band
def classify(x0,y0,s):
    # range of f over [x0,x0+s], sampled finely
    ys=[f(x0+s*i/16) for i in range(17)]
    lo,hi=min(ys),max(ys)
    # box inside band if for all x, |y - f(x)| <= W for y in [y0,y0+s]
    if y0 >= hi-W and y0+s <= lo+W: return 'in'
    if y0 > hi+W or y0+s < lo-W: return 'out'
    return 'maybe'
boxes=[]
def pave(x0,y0,s):
    c=classify(x0,y0,s)
    if c=='out': return
    if c=='in': boxes.append((x0,y0,s,'in')); return
    if s<=7: boxes.append((x0,y0,s,'edge')); return
    h=s/2
    for dx in (0,h):
        for dy in (0,h): pave(x0+dx,y0+dy,h)
for gx in range(16,240,56):
    for gy in range(16,240,56):
        pave(gx,gy,56)
out=[]
out.append('<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">')
out.append('  <title>Morvelle</title>')
out.append('  <rect x="8" y="8" width="240" height="240" rx="36" fill="#1d3557"/>')
out.append('  <g stroke="#1d3557" stroke-width="1.5">')
for x,y,s,k in boxes:
    col = '#f1c453' if k=='in' else '#a8dadc'
    out.append(f'    <rect x="{x:g}" y="{y:g}" width="{s:g}" height="{s:g}" fill="{col}"/>')
out.append('  </g>')
pts=' '.join(f'{x},{f(x):.1f}' for x in range(20,237,4))
out.append(f'  <polyline points="{pts}" fill="none" stroke="#e63946" stroke-width="7" stroke-linecap="round" stroke-linejoin="round"/>')
out.append('</svg>')
open(os.path.join(here, 'hicolor/scalable/apps/morvelle.svg'), 'w').write('\n'.join(out)+'\n')
for n in (16, 32, 48, 64, 128, 256):
    d = os.path.join(here, f'hicolor/{n}x{n}/apps')
    os.makedirs(d, exist_ok=True)
    subprocess.run(['rsvg-convert', '-w', str(n), '-h', str(n), os.path.join(here, 'hicolor/scalable/apps/morvelle.svg'), '-o', os.path.join(d, 'morvelle.png')], check=True)
