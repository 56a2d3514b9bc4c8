async function renderSVG(id, svg, width = 1000, height = 1000) {
    const image = new Image();
    // An inert document: markup parsed here runs no script and loads nothing.
    const holder = new DOMParser().parseFromString("", "text/html").createElement("div");
    holder.innerHTML = svg;
    let drawWidth = width;
    let drawHeight = height;
    const root = holder.firstElementChild;
    if (root) {
        const box = root.getAttribute("viewBox").split(" ");
        const svgWidth = box[2];
        const svgHeight = box[3];
        const factor = Math.min(width / svgWidth, height / svgHeight);
        drawWidth = svgWidth * factor;
        drawHeight = svgHeight * factor;
    }
    await new Promise((resolve, reject) => {
        image.onload = resolve;
        image.onerror = () => reject(new Error("The picture of " + id + " did not load."));
        image.src = "data:image/svg+xml;charset=utf-8," + encodeURIComponent(svg);
    });
    // Draw only once the picture is decoded, or the canvas may stay empty.
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    canvas.getContext("2d").drawImage(image, (width - drawWidth) / 2, (height - drawHeight) / 2,
                                      drawWidth, drawHeight);
    return canvas.toDataURL("image/png");
}